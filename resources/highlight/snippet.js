// Colours the code of the snippet page. It reads the code as plain text and rebuilds it from
// text nodes and spans, so nothing in the code is ever parsed as markup.
(function () {
  "use strict";

  var KEYWORDS = new Set(("as associatedtype break case catch class continue default defer do else enum " +
    "extension fallthrough false fileprivate for func guard if import in init inout internal is lazy let " +
    "nil open operator override private protocol public repeat rethrows return self Self static struct " +
    "subscript super switch throw throws true try typealias var weak where while").split(" "));

  // One alternative per token kind, tried in this order at each position.
  var TOKENS = [
    ["comment", /\/\/[^\n]*|\/\*[\s\S]*?(?:\*\/|$)/y],
    ["string", /"(?:[^"\\\n]|\\.)*"?/y],
    ["number", /\b\d+(?:\.\d+)?(?:[eE][+-]?\d+)?\b/y],
    ["attribute", /@[A-Za-z_]\w*/y],
    ["word", /[A-Za-z_]\w*/y]
  ];

  function tokenize(text) {
    var pieces = [];
    var plain = "";
    var position = 0;
    while (position < text.length) {
      var matched = null;
      for (var i = 0; i < TOKENS.length && !matched; i++) {
        var pattern = TOKENS[i][1];
        pattern.lastIndex = position;
        var found = pattern.exec(text);
        if (found && found[0].length > 0)
          matched = [TOKENS[i][0], found[0]];
      }
      if (!matched) {
        plain += text[position];
        position += 1;
        continue;
      }
      var kind = matched[0];
      if (kind === "word")
        kind = KEYWORDS.has(matched[1]) ? "keyword" : (/^[A-Z]/.test(matched[1]) ? "type" : null);
      if (kind === null) {
        plain += matched[1];
      } else {
        if (plain) pieces.push([null, plain]);
        plain = "";
        pieces.push([kind, matched[1]]);
      }
      position += matched[1].length;
    }
    if (plain) pieces.push([null, plain]);
    return pieces;
  }

  function highlight(element) {
    var pieces = tokenize(element.textContent);
    while (element.firstChild)
      element.removeChild(element.firstChild);
    pieces.forEach(function (piece) {
      if (piece[0] === null) {
        element.appendChild(document.createTextNode(piece[1]));
      } else {
        var span = document.createElement("span");
        span.className = "tok-" + piece[0];
        span.textContent = piece[1];
        element.appendChild(span);
      }
    });
  }

  var code = document.getElementById("snippet");
  if (code && code.className === "language-swift")
    highlight(code);
})();
