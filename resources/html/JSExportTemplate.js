// {{ projectName|tojson }}: the elements and animations of the page, played by zaltro.js.
zaltro.page({
  width: {{ canvasElement.width }},
  height: {{ canvasElement.height }},
  background: {{ canvasElement.gsap_backgroundColor }},
  images: {{ imagePaths|tojson }},
  autoPlay: {% if animationToAutoPlay %}{{ animationToAutoPlay.name|tojson }}{% else %}null{% endif %},
  tapURL: {% if tapURL %}{{ tapURL|tojson }}{% else %}null{% endif %}
}, function (page) {
  "use strict";
  var canvas = page.canvas;
{%- for element in allElementsExceptCanvas %}
  var {{ element.gsap_codeFriendlyName }} = page.element({
    name: {{ element.name|tojson }},
    kind: {{ (element.isMask and 'mask' or element.elementType)|tojson }},
    x: {{ element.xPosition }}, y: {{ element.yPosition }},
    scaleX: {{ element.xScale }}, scaleY: {{ element.yScale }},
    rotation: {{ element.rotation }}, alpha: {{ element.opacity }},
    width: {{ element.width }}, height: {{ element.height }},
    anchorX: {{ element.xAnchorPoint }}, anchorY: {{ element.yAnchorPoint }},
    pivotX: {{ element.xPivot }}, pivotY: {{ element.yPivot }},
    background: {% if element.hasBackgroundColor %}{{ element.gsap_backgroundColor }}{% else %}null{% endif %},
    backgroundAlpha: {{ element.backgroundAlpha }},
    image: {{ element.imagePath|tojson }}
    {%- if element.elementType == 'text' %},
    text: {{ element.text|tojson }},
    fontFamily: {{ element.fontFamily|tojson }},
    fontStyle: {{ element.fontStyle|tojson }},
    fontWeight: {{ element.fontWeight|tojson }},
    fontSize: {{ element.fontSize }},
    fontAscent: {{ element.fontAscent|tojson }},
    lineHeight: {{ element.lineHeight|tojson }},
    fill: {{ element.fill }},
    fillAlpha: {{ element.fillAlpha }},
    align: {{ element.align|tojson }}
    {%- endif %}
  });
{%- endfor %}
{% for record in hierarchy %}
  page.place({{ record.variableName }}, {{ record.parentVariableName }}, {{ record.isMask and 'true' or 'false' }});
{%- endfor %}
{% for animation in animations %}
  page.animation({{ animation.name|tojson }}, function (a) {
  {%- for timeline in animation.timelines %}
    {%- set element = timeline.element %}
    {%- set property = timeline.gsap_propertyName %}
    {%- set options = '{repeat: ' ~ timeline.gsap_repeat ~ ', yoyo: ' ~ timeline.gsap_yoyo ~ ', setup: ' %}
    {%- if element %}
    {%- if timeline.isImageContentsTimeline %}
    a.steps({{ element.gsap_codeFriendlyName }}, "imageContents", {{ options }}{{ timeline.gsap_setupValue|tojson }}}, [
      {%- for keyframe in timeline.keyframesSortedByTime %}
      [{{ keyframe.gsap_time }}, {{ keyframe.gsap_propertyValue|tojson }}]{% if not loop.last %},{% endif %}
      {%- endfor %}
    ]);
    {%- elif property == 'childrenZPositions' %}
    a.steps({{ element.gsap_codeFriendlyName }}, "childrenZPositions", {{ options }}{{ timeline.gsap_setupValue }}}, [
      {%- for keyframe in timeline.keyframesSortedByTime %}
      [{{ keyframe.gsap_time }}, {{ keyframe.gsap_propertyValue }}]{% if not loop.last %},{% endif %}
      {%- endfor %}
    ]);
    {%- elif property in ['alpha', 'rotation', 'scaleX', 'scaleY', 'positionX', 'positionY'] %}
    a.floats({{ element.gsap_codeFriendlyName }}, {{ property|tojson }}, {{ options }}{{ timeline.gsap_setupValue }}}, [
      {%- for keyframe in timeline.keyframesSortedByTime %}
      [{{ keyframe.gsap_time }}, {{ keyframe.gsap_propertyValue }}, {{ keyframe.gsap_easeName|tojson }}, {{ keyframe.gsap_isInstant and 'true' or 'false' }}]{% if not loop.last %},{% endif %}
      {%- endfor %}
    ]);
    {%- endif %}
    {%- endif %}
  {%- endfor %}
  });
{%- endfor %}
});
