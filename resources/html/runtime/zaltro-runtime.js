// The runtime of exported pages: builds the display tree of a project with PIXI and plays its
// animations with GSAP, with the same curves, repeats, image swaps and stacking changes as the
// editor. "animations.js" describes the project through zaltro.page(); nothing here knows a
// particular project.
import {
  AlphaMask, Application, Assets, CanvasTextMetrics, Container, Graphics, Sprite, Text, Texture, fontStringFromTextStyle,
} from 'pixi.js';
import { gsap } from 'gsap';

// ---------------------------------------------------------------------------------------------
// Easing: cubic timing curves from (0, 0) to (1, 1), control points in single precision as the
// editor keeps them.

function cubicCurve(c1x, c1y, c2x, c2y) {
  const x1 = Math.fround(c1x), y1 = Math.fround(c1y), x2 = Math.fround(c2x), y2 = Math.fround(c2y);
  const bezier = (s, p1, p2) => { const u = 1 - s; return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s; };
  const slope = (s, p1, p2) => { const u = 1 - s; return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2); };
  const solve = (x) => {
    let s = x;
    for (let i = 0; i < 8; i++) {
      const error = bezier(s, x1, x2) - x;
      if (Math.abs(error) < 1e-12) return s;
      const d = slope(s, x1, x2);
      if (Math.abs(d) < 1e-9) break;
      s -= error / d;
    }
    let lo = 0, hi = 1;
    s = x;
    for (let i = 0; i < 100; i++) {
      const value = bezier(s, x1, x2);
      if (Math.abs(value - x) < 1e-12) break;
      if (x > value) lo = s; else hi = s;
      s = (lo + hi) / 2;
    }
    return s;
  };
  return (x) => (x <= 0 ? 0 : x >= 1 ? 1 : bezier(solve(x), y1, y2));
}

const linear = (x) => x;
const EASES = {
  'Linear.ease': linear,
  'Linear.easeNone': linear,
  'Linear.easeIn': cubicCurve(0.42, 0, 1, 1),
  'Linear.easeOut': cubicCurve(0, 0, 0.58, 1),
  'Linear.easeInOut': cubicCurve(0.42, 0, 0.58, 1),
  'Zaltro.anticipate': cubicCurve(0.42, -0.3, 1, 1),
  'Zaltro.overshoot': cubicCurve(0, 0, 0.58, 1.3),
  'Zaltro.anticOver': cubicCurve(0.42, -0.3, 0.58, 1.3),
};

export function ease(name) {
  return EASES[name] || linear;
}

// ---------------------------------------------------------------------------------------------
// Elements: root (position, rotation, alpha) > x scale > y scale > contents (size, anchor,
// background, image or text, children, mask), as the editor's layers are nested. A mask is an
// image element built the same way; the alpha of everything it draws masks its owner's contents.

const FLOAT_PROPERTIES = ['positionX', 'positionY', 'rotation', 'alpha', 'scaleX', 'scaleY'];

// The font's own ascent (from its metrics, not from the ink of any glyph); null where the browser
// does not tell it.
let fontMeasure = null;
function fontAscent(font) {
  fontMeasure = fontMeasure || document.createElement('canvas').getContext('2d');
  fontMeasure.font = font;
  const ascent = fontMeasure.measureText('M').fontBoundingBoxAscent;
  return Number.isFinite(ascent) ? ascent : null;
}

// Where PIXI's text goes so that its first baseline lies `ascent` below the top of the box, as the
// editor draws it (PIXI puts the baseline the ink height of its tallest glyphs below the top, and
// half of what a line height adds to the font's height lower). Without the editor's ascent, the
// font's own (from its metrics) stands in.
function textTop(style, ascent) {
  const font = fontStringFromTextStyle(style);
  const baseline = typeof ascent === 'number' ? ascent : fontAscent(font);
  const metrics = CanvasTextMetrics.measureFont(font);
  const lineShift = style.lineHeight ? Math.max(0, (style.lineHeight - metrics.fontSize) / 2) : 0;
  return baseline === null ? 0 : baseline - metrics.ascent - lineShift;
}

// The editor breaks a text's lines at line feeds, carriage returns (a CR LF pair is one break) and
// the line and paragraph separators; PIXI at the first three.
function editorLines(text) {
  return String(text).split(/\r\n|[\r\n\u2028\u2029]/).join('\n');
}

function imageScale(path) {
  const match = /@([23])x\.[A-Za-z]+$/.exec(path || '');
  return match ? Number(match[1]) : 1;
}

class ElementNode {
  constructor(page, spec) {
    this.page = page;
    this.spec = spec;
    this.state = {};
    this.reset();
    this.imageSteps = [spec.image || null];
    this.zSteps = null;
    this.childNodes = [];
    this.root = new Container();
    this.xs = new Container();
    this.ys = new Container();
    this.contents = new Container();
    this.root.addChild(this.xs);
    this.xs.addChild(this.ys);
    this.ys.addChild(this.contents);
    this.contents.pivot.set(spec.width * spec.anchorX, spec.height * spec.anchorY);
    if (spec.background !== null && spec.background !== undefined) {
      const rect = new Graphics().rect(0, 0, spec.width, spec.height).fill({ color: spec.background, alpha: spec.backgroundAlpha });
      this.contents.addChild(rect);
    }
    if (spec.kind === 'image' || spec.kind === 'mask') {
      this.sprite = new Sprite();
      this.contents.addChild(this.sprite);
    }
    if (spec.kind === 'text' && spec.text) {
      const style = {
        fontFamily: spec.fontFamily || 'Helvetica', fontStyle: spec.fontStyle || 'normal',
        fontWeight: spec.fontWeight || 'normal', fontSize: spec.fontSize, fill: spec.fill,
        align: spec.align || 'left',
      };
      // Lines a line height of the editor's apart.
      const text = editorLines(spec.text);
      if (text.indexOf('\n') >= 0 && typeof spec.lineHeight === 'number' && spec.lineHeight > 0) style.lineHeight = spec.lineHeight;
      this.text = new Text({ text, style });
      this.text.alpha = spec.fillAlpha;
      this.contents.addChild(this.text);
      this.placeText(textTop(this.text.style, spec.fontAscent));
    }
    this.children = new Container();
    this.children.sortableChildren = true;
    this.contents.addChild(this.children);
  }

  add(child, isMask) {
    if (isMask) {
      // The mask lies in the contents' coordinates but beside them (a container cannot hold its
      // own mask). It is drawn into a texture whose alpha channel masks the contents.
      const space = new Container();
      space.pivot.copyFrom(this.contents.pivot);
      space.addChild(child.root);
      this.ys.addChild(space);
      this.maskNode = child;
      this.contents.setMask({ mask: new AlphaMask({ mask: child.root }), channel: 'alpha' });
    } else {
      this.children.addChild(child.root);
      this.childNodes.push(child);
    }
  }

  // The element's setup state, where every animation starts from.
  reset() {
    const spec = this.spec, s = this.state;
    s.positionX = spec.x;
    s.positionY = spec.y;
    s.rotation = spec.rotation;
    s.alpha = spec.alpha;
    s.scaleX = spec.scaleX;
    s.scaleY = spec.scaleY;
    s.imageStep = 0;
    s.zStep = 0;
  }

  imagePaths() {
    return this.imageSteps.filter((path) => path);
  }

  apply() {
    const s = this.state;
    if (this.sprite) this.applyImage(this.imageSteps[Math.round(s.imageStep)]);
    this.root.position.set(s.positionX, s.positionY);
    this.root.rotation = s.rotation;
    this.root.alpha = s.alpha;
    this.xs.scale.x = s.scaleX;
    this.ys.scale.y = s.scaleY;
    if (this.zSteps) this.applyStacking(this.zSteps[Math.round(s.zStep)] || []);
    // A mask that draws nothing leaves nothing of its owner, as in the editor.
    if (this.maskNode) this.contents.visible = this.maskNode.drawsSomething();
  }

  // Whether the element, drawn as a mask, covers any pixel.
  drawsSomething() {
    const s = this.state;
    const hasBackground = this.spec.background !== null && this.spec.background !== undefined && this.spec.backgroundAlpha > 0;
    return s.alpha > 0 && s.scaleX !== 0 && s.scaleY !== 0 && this.spec.width > 0 && this.spec.height > 0 &&
      (hasBackground || (this.sprite && this.sprite.visible));
  }

  // The image drawn at its natural size (pixels over its scale), centred in the element.
  applyImage(path) {
    const texture = path ? this.page.textures[path] : null;
    this.sprite.visible = !!texture;
    if (!texture || this.shownPath === path) return;
    this.shownPath = path;
    this.sprite.texture = texture;
    const scale = imageScale(path);
    const width = texture.source.pixelWidth / scale, height = texture.source.pixelHeight / scale;
    const spec = this.spec;
    this.sprite.width = width;
    this.sprite.height = height;
    this.sprite.position.set((spec.width - width) / 2, (spec.height - height) / 2);
  }

  // The text block aligned in the box as the editor aligns each line (PIXI aligns the lines
  // within the block), and clipped to the box where it reaches out of it, as the editor clips it.
  placeText(top) {
    const spec = this.spec;
    const width = this.text.width;
    const free = spec.width - width;
    this.text.x = spec.align === 'right' ? free : spec.align === 'center' ? free / 2 : 0;
    this.text.y = top;
    const lineCount = this.text.text.split('\n').length;
    const height = (this.text.style.lineHeight || this.text.height / lineCount) * lineCount;
    if (this.text.x < 0 || this.text.x + width > spec.width || height > spec.height) {
      const clip = new Graphics().rect(0, 0, spec.width, spec.height).fill({ color: 0xffffff });
      this.contents.addChild(clip);
      this.text.mask = clip;
    }
  }

  applyStacking(order) {
    for (const child of this.childNodes) child.root.zIndex = 0;
    order.forEach((child, index) => { if (child) child.root.zIndex = index; });
  }
}

// The canvas: the stage's top container, whose children's stacking order can be animated.
class CanvasNode {
  constructor() {
    this.root = new Container();
    this.contents = this.root;
    this.children = this.root;
    this.children.sortableChildren = true;
    this.childNodes = [];
    this.imageSteps = [];
    this.zSteps = null;
    this.state = { imageStep: 0, zStep: 0 };
  }

  add(child, isMask) {
    ElementNode.prototype.add.call(this, child, isMask);
  }

  reset() {
    this.state.imageStep = 0;
    this.state.zStep = 0;
  }

  imagePaths() {
    return [];
  }

  apply() {
    if (this.zSteps) ElementNode.prototype.applyStacking.call(this, this.zSteps[Math.round(this.state.zStep)] || []);
  }
}

// ---------------------------------------------------------------------------------------------
// Timelines: one GSAP timeline per property timeline; float properties tween, images and
// stacking orders step.

class AnimationBuilder {
  constructor() {
    this.timeline = gsap.timeline({ paused: true });
    this.cycleStarts = [];
  }

  // frames: [seconds since the previous keyframe, value, ease name, instant]
  floats(node, property, options, frames) {
    if (FLOAT_PROPERTIES.indexOf(property) < 0) return;
    const tl = this.propertyTimeline(frames, options);
    tl.set(node.state, { [property]: options.setup }, 0);
    let time = 0;
    let previous = options.setup;
    for (const [seconds, value, easeName, instant] of frames) {
      if (instant || seconds <= 0) {
        tl.set(node.state, { [property]: value }, time + seconds);
      } else {
        tl.fromTo(node.state, { [property]: previous },
          { [property]: value, duration: seconds, ease: ease(easeName), immediateRender: false }, time);
      }
      time += seconds;
      previous = value;
    }
    let startValue = options.setup;
    for (const [seconds, value] of frames) {
      if (seconds > 0) break;
      startValue = value;
    }
    this.restartAtCycleEnd(tl, options, time, () => { node.state[property] = startValue; });
    this.timeline.add(tl, 0);
  }

  // Image contents: frames carry image paths; children z positions: lists of child nodes.
  steps(node, property, options, frames) {
    const list = property === 'imageContents' ? node.imageSteps : (node.zSteps = node.zSteps || [options.setup]);
    const key = property === 'imageContents' ? 'imageStep' : 'zStep';
    if (property === 'imageContents') list[0] = options.setup || list[0];
    else list[0] = options.setup;
    const tl = this.propertyTimeline(frames, options);
    tl.set(node.state, { [key]: 0 }, 0);
    let time = 0;
    let startStep = 0;
    for (const [seconds, value] of frames) {
      time += seconds;
      list.push(value);
      tl.set(node.state, { [key]: list.length - 1 }, time);
      if (time <= 0) startStep = list.length - 1;
    }
    this.restartAtCycleEnd(tl, options, time, () => { node.state[key] = startStep; });
    this.timeline.add(tl, 0);
  }

  // At a multiple of a repeating timeline's length (within its rounding) GSAP shows the end of
  // the cycle before. The editor takes the time modulo its own length, the whole milliseconds
  // divided in single precision, and shows the start of the next cycle wherever that falls just
  // after a boundary. There the start values are put back (a yoyo's ends need nothing: its next
  // cycle starts where this one ends).
  restartAtCycleEnd(tl, options, seconds, putStartValues) {
    if (tl.repeat() === 0 || tl.yoyo()) return;
    const editorLength = Math.fround(Math.fround(Math.round(seconds * 1000)) / 1000);
    this.cycleStarts.push({ tl, editorLength, putStartValues });
  }

  // Called with the animation's time after each render.
  putBackCycleStarts(seconds) {
    if (!(seconds > 0)) return;
    for (const cycle of this.cycleStarts) {
      const atCycleEnd = cycle.tl.time() === cycle.tl.duration();
      if (atCycleEnd && seconds % cycle.editorLength < cycle.editorLength / 2) cycle.putStartValues();
    }
  }

  propertyTimeline(frames, options) {
    const duration = frames.reduce((sum, frame) => sum + frame[0], 0);
    const repeats = options.repeat !== 0 && duration > 0;
    return gsap.timeline({ repeat: repeats ? -1 : 0, yoyo: repeats && options.yoyo });
  }
}

// ---------------------------------------------------------------------------------------------
// The page

// A page opened from disk may not fetch its images (nor ask for them as cross-origin ones), but
// it may show them: there they are loaded as plain image elements for the 2D renderer.
async function loadTexture(url) {
  if (window.location.protocol !== 'file:') return Assets.load(url);
  const image = new Image();
  image.src = url;
  await image.decode();
  return Texture.from(image);
}

// Whether the browser draws WebGL on a GPU: not when it refuses a context without a major
// performance caveat, nor when the renderer it names is a software one.
function hardwareWebGL() {
  try {
    const canvas = document.createElement('canvas');
    const options = { failIfMajorPerformanceCaveat: true };
    const gl = canvas.getContext('webgl2', options) || canvas.getContext('webgl', options);
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    const loseContext = gl.getExtension('WEBGL_lose_context');
    if (loseContext) loseContext.loseContext();
    return !/swiftshader|llvmpipe|softpipe|software/i.test(name);
  } catch (error) {
    return false;
  }
}

class Page {
  constructor(spec) {
    this.spec = spec;
    this.nodes = [];
    // By name; a Map, so that a name such as "__proto__" or "toString" is an ordinary key.
    this.animations = new Map();
    this.textures = {};
    // Image path -> the promise of its loading (settled once it is in this.textures or failed).
    this.loading = new Map();
    this.current = null;
    this.app = new Application();
    this.stage = new Container();
    const background = new Graphics().rect(0, 0, spec.width, spec.height).fill({ color: spec.background });
    this.stage.addChild(background);
    this.canvas = new CanvasNode();
    this.nodes.push(this.canvas);
    this.stage.addChild(this.canvas.root);
  }

  element(spec) {
    const node = new ElementNode(this, spec);
    this.nodes.push(node);
    return node;
  }

  place(child, parent, isMask) {
    parent.add(child, isMask);
  }

  animation(name, build) {
    this.animations.set(name, build);
  }

  // The names of the page's animations, in the order the page declares them.
  animationNames() {
    return [...this.animations.keys()];
  }

  // Builds the named animation and plays it from its start (paused when `paused`). Whatever
  // was played before, it starts from the elements' setup state with its own values at 0 s.
  play(name, paused) {
    if (this.current) this.current.kill();
    for (const node of this.nodes) node.reset();
    const builder = new AnimationBuilder();
    const build = this.animations.get(name);
    if (build) build(builder);
    const timeline = builder.timeline;
    this.builder = builder;
    this.current = timeline;
    // The values at 0 s (a paused timeline shows nothing of itself until its time moves).
    timeline.render(0, true, true);
    timeline.eventCallback('onUpdate', () => {
      builder.putBackCycleStarts(timeline.time());
      this.applyAll();
    });
    if (!paused) this.current.play(0);
    this.applyAll();
    return this.current;
  }

  // Shows the animation at a time in seconds (the page's own clock stays stopped).
  seek(seconds) {
    if (!this.current) this.play(this.autoPlay, true);
    if (this.current) {
      this.current.pause();
      this.current.time(seconds, false);
      this.builder.putBackCycleStarts(this.current.time());
    }
    this.applyAll();
    this.app.renderer.render(this.app.stage);
  }

  applyAll() {
    for (const node of this.nodes) node.apply();
  }

  // WebGL draws the page, unless the browser would run it in software (no GPU), where its 2D
  // canvas is many times faster; masks need WebGL, so a page with masks keeps it. Pages opened
  // from disk cannot upload their images to WebGL: the 2D renderer draws them.
  rendererPreference() {
    if (window.location.protocol === 'file:') return 'canvas';
    if (this.nodes.some((node) => node.maskNode)) return 'webgl';
    return hardwareWebGL() ? 'webgl' : 'canvas';
  }

  // Starts loading the images at `paths` that are not loading yet.
  loadImages(paths) {
    for (const path of paths) {
      if (this.loading.has(path)) continue;
      // Each path segment is a file name, which may hold characters that mean something in an address.
      this.loading.set(path, loadTexture(path.split('/').map(encodeURIComponent).join('/')).then(
        (texture) => { this.textures[path] = texture; },
        () => { console.warn('image not loaded: ' + path); }));
    }
  }

  async start(autoPlay, tapURL, container) {
    this.autoPlay = autoPlay;
    await this.app.init({
      width: this.spec.width, height: this.spec.height, background: this.spec.background,
      antialias: true, autoDensity: false, resolution: 1, preserveDrawingBuffer: true,
      preference: this.rendererPreference(),
      // Drawn from the first animation frame after the images are in: a frame drawn while they
      // load would draw every element each time, and slow their loading down.
      autoStart: false,
    });
    this.app.stage.addChild(this.stage);
    (container || document.body).appendChild(this.app.canvas);
    for (const node of this.nodes) this.loadImages(node.imagePaths());
    await Promise.all(this.loading.values());
    if (tapURL && /^https?:\/\//i.test(tapURL)) {
      this.app.canvas.style.cursor = 'pointer';
      this.app.canvas.addEventListener('click', () => { window.location.href = tapURL; });
    }
    if (autoPlay !== null && autoPlay !== undefined) this.play(autoPlay, false);
    else this.applyAll();
    this.app.start();
  }
}

// The entry of "animations.js": describe(page) adds the elements and animations, then the
// page starts. Answers the page; its `ready` promise settles once the images are loaded.
export function page(spec, describe) {
  const made = new Page(spec);
  // The images load while the page builds its elements.
  made.loadImages(spec.images || []);
  describe(made);
  made.ready = made.start(spec.autoPlay, spec.tapURL, null);
  window.zaltroPage = made;
  return made;
}

export { gsap };
