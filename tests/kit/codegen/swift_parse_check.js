// Parses generated Swift files and reports every problem, one JSON line per file:
// {"file": ..., "problems": [...]}; exits 1 when any file has one.
// Problems: ERROR and MISSING nodes of the grammar; declared names that are reserved words
// (the grammar accepts `let class = 1`); string interpolation (generated code writes user
// text as plain literals, so an interpolation means a text escaped its literal).
'use strict';
const fs = require('fs');
const Parser = require('tree-sitter');
const Swift = require('tree-sitter-swift');

const reserved = new Set([
  'associatedtype', 'class', 'deinit', 'enum', 'extension', 'fileprivate', 'func', 'import', 'init', 'inout',
  'internal', 'let', 'open', 'operator', 'private', 'precedencegroup', 'protocol', 'public', 'rethrows', 'static',
  'struct', 'subscript', 'typealias', 'var', 'break', 'case', 'catch', 'continue', 'default', 'defer', 'do', 'else',
  'fallthrough', 'for', 'guard', 'if', 'in', 'repeat', 'return', 'throw', 'switch', 'where', 'while', 'Any', 'as',
  'await', 'false', 'is', 'nil', 'self', 'Self', 'super', 'throws', 'true', 'try', 'async', '_',
]);

// Node kinds whose first identifier child (or `name` field) is a name being declared.
const declarations = new Set(['property_declaration', 'function_declaration', 'class_declaration',
  'protocol_declaration', 'parameter', 'protocol_function_declaration']);

function declaredNames(node) {
  const names = [];
  const seen = new Set();
  const add = (name) => { if (!seen.has(name.startIndex)) { seen.add(name.startIndex); names.push(name); } };
  const nameNode = node.childForFieldName('name');
  if (nameNode) add(nameNode);
  if (node.type === 'property_declaration') {
    for (const pattern of node.descendantsOfType('pattern')) {
      const bound = pattern.childForFieldName('bound_identifier');
      if (bound) add(bound);
    }
  }
  return names;
}

function problemsOf(text) {
  const parser = new Parser();
  parser.setLanguage(Swift);
  const tree = parser.parse(text);
  const problems = [];
  const cursor = tree.walk();
  let descend = true;
  for (;;) {
    const node = cursor.currentNode;
    if (descend) {
      const where = `${node.startPosition.row + 1}:${node.startPosition.column + 1}`;
      if (node.type === 'ERROR') problems.push(`${where} syntax error near ${JSON.stringify(node.text.slice(0, 60))}`);
      else if (node.isMissing) problems.push(`${where} missing ${node.type}`);
      if (node.type === 'interpolated_expression') problems.push(`${where} string interpolation`);
      if (declarations.has(node.type)) {
        for (const name of declaredNames(node)) {
          const word = name.text.replace(/^`|`$/g, '');
          if (reserved.has(word) && !name.text.startsWith('`'))
            problems.push(`${where} reserved word declared: ${word}`);
        }
      }
    }
    if (descend && cursor.gotoFirstChild()) continue;
    if (cursor.gotoNextSibling()) { descend = true; continue; }
    if (!cursor.gotoParent()) break;
    descend = false;
  }
  if (tree.rootNode.hasError && problems.length === 0) problems.push('tree reports an error');
  return problems;
}

let failed = false;
for (const file of process.argv.slice(2)) {
  const problems = problemsOf(fs.readFileSync(file, 'utf8'));
  if (problems.length) failed = true;
  process.stdout.write(JSON.stringify({ file, problems }) + '\n');
}
process.exit(failed ? 1 : 0);
