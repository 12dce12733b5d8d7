/*
 * Writes the Swift source of an animated view class by appending pieces of text to one string, in
 * the order of the calls. The calls therefore have to follow the layout of a Swift file, and each
 * begin call needs its matching end call, since braces are opened in one method and closed in
 * another. Methods named codeFor return their text instead of appending it, so a caller can
 * collect function bodies and hand them to addStandardAnimationWithBaseName(). m_generateForMac
 * chooses between AppKit, where the elements are mostly handled as layers, and UIKit. The pieces
 * refer to each other by fixed Swift names such as layersByName, viewsByName, bundle and
 * __scaling__, so a name changed in one piece has to change in the others. fileContentsByName()
 * hands out the finished text.
 */
#include "kit/codegen/ZLSwiftCodeProvider.h"

#include "kit/codegen/ZLCodeNames.h"
#include "kit/codegen/ZLCodeTemplate.h"
#include "kit/model/ZLTextElement.h"

using T = ZLCodeTemplate;

namespace {

QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Only line feeds are escaped: the text goes between double quotes as it is otherwise.
QString escapingLineFeeds(const QString& text)
{
    // A null string comes back as null, not as an empty one.
    if (text.isNull())
        return text;
    // A line feed between a and b becomes a backslash and an n, which Swift reads back as a line
    // feed. Left raw, it would break off the single-line string literal.
    QString escaped = text;
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return escaped;
}

// Appends the pieces exactly as they stand: no placeholders are filled and no line breaks are
// added, so each piece carries its own.
void appendLines(QString& code, std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        code.append(QString::fromUtf8(line));
}

} // namespace

// --- file framing and imports

void ZLSwiftCodeProvider::addTopComments()
{
    // The name has to match the key that fileContentsByName() gives the file.
    append(topCommentsForFileName(T::fill("%@.swift", {generatedClassName()})));
}

void ZLSwiftCodeProvider::beginImports()
{
    // Each import starts with its own line feed, so this extra one leaves a blank line above the
    // first import.
    append(QStringLiteral("\n"));
}

void ZLSwiftCodeProvider::addFrameworkDependency(const QString& framework)
{
    append(T::fill("\nimport %@", {framework}));
}

// The generated view claims a point only where one of its subviews does, after converting the
// point to that subview's coordinates. Touches between the subviews thus reach whatever lies
// beneath. It overrides a UIView method, so nothing is written for the Mac.
void ZLSwiftCodeProvider::addPassthroughViewDeclaration()
{
    if (m_generateForMac)
        return;
    append(QStringLiteral("\n"));
    append(QStringLiteral("\n"));
    append(T::fill("private class %@: %@ {\n", {passthroughClassname(), "UIView"}));
    appendLines(m_codeStr, {
        "    override func point(inside point: CGPoint, with event: UIEvent?) -> Bool {\n",
        "        for subview in subviews as [UIView] {\n",
        "            if subview.point(inside: convert(point, to: subview), with: event) { return true }\n",
        "        }\n",
        "        return false\n",
        "    }\n",
        "}",
    });
}

// --- button delegate

void ZLSwiftCodeProvider::beginButtonDelegateDefinitionWithName(const QString& protocolName)
{
    // The class restriction is what permits the weak property that
    // addButtonDelegatePropertyWithType() writes: Swift does not allow weak references to a
    // protocol that value types could adopt.
    append(T::fill("\n\nprotocol %@: class {", {protocolName}));
}

void ZLSwiftCodeProvider::addButtonDelegateMethodWithName(const QString& methodName, const QString& buttonParameterName)
{
    // The parameter name is also the Swift argument label, so it must equal the buttonCodeName
    // given to addButtonPassAlongMethodNamed(), which writes the call.
    append(T::fill("\n\tfunc %@(%@: UIButton)", {methodName, buttonParameterName}));
}

void ZLSwiftCodeProvider::endButtonDelegateDefinition()
{
    append(QStringLiteral("\n}"));
}

// --- class definition

void ZLSwiftCodeProvider::beginClassDefinitionWithSuperName(const QString& superName, bool useCompletionBlocksTable)
{
    // Gives the class its plain name in the Objective-C runtime; without the attribute that name
    // would carry the Swift module as a prefix.
    if (m_isQBPPuppet)
        append(T::fill("\n@objc(%@)", {generatedClassName()}));
    append(QStringLiteral("\n\n@IBDesignable"));
    // The conformance is written in all cases, because the representative animations set the view
    // as their delegate. The class compiles without animationDidStop too, as the protocol's
    // methods are optional.
    append(T::fill("\nclass %@ : %@, CAAnimationDelegate {\n", {generatedClassName(), superName}));
    // Needed whenever completion blocks are generated: both
    // codeForAddingRepresentativeAnimationWithBaseName() and addAnimationDidStopMethod() refer to
    // this property.
    if (useCompletionBlocksTable)
        append(QStringLiteral("\n\n\tvar animationCompletions = Dictionary<CAAnimation, (Bool) -> Void>()"));
}

void ZLSwiftCodeProvider::addButtonDelegatePropertyWithType(const QString& protocolName, const QString& propertyName)
{
    // Weak, so that the view does not keep its delegate alive; a weak Swift variable has to be
    // optional.
    append(T::fill("\n\n\tweak var %@: %@?", {propertyName, protocolName}));
}

void ZLSwiftCodeProvider::addSelfAsTargetAndAction(const QString& actionMethodName, const QString& buttonVariableName)
{
    // The selector is checked when the Swift is compiled, so the class needs an @objc method of
    // this name, such as the one addButtonPassAlongMethodNamed() writes.
    append(T::fill("\n\t\t%@.addTarget(self, action:#selector(%@.%@), for: .touchUpInside)",
                   {buttonVariableName, generatedClassName(), actionMethodName}));
}

// Writes the button's action, which passes the tap on to the delegate. With the button "ok", the
// delegate property "delegate" and the method "okPressed", the body is delegate?.okPressed(ok:
// ok). Without a delegate the tap does nothing.
void ZLSwiftCodeProvider::addButtonPassAlongMethodNamed(const QString& actionMethodName, const QString& delegatePropertyName,
                                                        const QString& buttonCodeName, const QString& delegateMethodName)
{
    append(QStringLiteral("\n"));
    append(T::fill("\n\t@objc func %@(%@: UIButton) {", {actionMethodName, buttonCodeName}));
    append(T::fill("\n\t\t%@?.%@(%@: %@)", {delegatePropertyName, delegateMethodName, buttonCodeName, buttonCodeName}));
    append(QStringLiteral("\n\t}"));
}

// Puts the origin of an NSView at its top left, as in UIKit, where AppKit's default is the bottom
// left. The property exists on NSView only, and the platform is not checked here, so the caller
// decides.
void ZLSwiftCodeProvider::addFlippedViewMethod()
{
    appendLines(m_codeStr, {"\n\n", "\toverride var isFlipped:Bool {\n", "\t\tget {\n", "\t\t\treturn true\n", "\t\t}\n", "\t}\n"});
}

// Declared with an exclamation mark because setupHierarchy() runs after super.init, while Swift
// wants stored properties to have a value before it. The property is nil until the end of
// setupHierarchy() assigns it.
void ZLSwiftCodeProvider::addViewsByNameProperty()
{
    append(m_generateForMac ? QStringLiteral("\n\tvar viewsByName: [String : NSView]!")
                            : QStringLiteral("\n\tvar viewsByName: [String : UIView]!"));
}

void ZLSwiftCodeProvider::addLayersByNameProperty()
{
    append(QStringLiteral("\n\tvar layersByName: [String : CALayer]!"));
}

// Stays nil when the video is not found in the bundle, which is why the code that plays or stops
// it uses optional chaining.
void ZLSwiftCodeProvider::addVideoPlayerProperty()
{
    append(QStringLiteral("\n\tvar videoPlayer: AVPlayer?"));
}

// The convenience initializer goes through init(frame:), so both ways of making the view, in code
// and from a nib or storyboard, run setupHierarchy() once. The canvas size is cut to whole numbers
// here: a width of 320.7 gives 320.
void ZLSwiftCodeProvider::addInitializersForViewWithCanvasSize(const QSizeF& canvasSize)
{
    append(T::fill("\n\n\tconvenience init() {\n\t\tself.init(frame: CGRect(x: 0, y: 0, width: %d, height: %d))\n\t}",
                   {int(canvasSize.width()), int(canvasSize.height())}));
    append(QStringLiteral("\n\n\toverride init(frame: CGRect) {\n\t\tsuper.init(frame: frame)\n\t\tself.setupHierarchy()\n\t}"));
    append(QStringLiteral("\n\n\trequired init?(coder aDecoder: NSCoder) {\n\t\tsuper.init(coder: aDecoder)\n"
                          "\t\tself.setupHierarchy()\n\t}"));
}

void ZLSwiftCodeProvider::addCodeMarkWithName(const QString& title)
{
    append(T::fill("\n\n\t// - MARK: %@", {title}));
}

// Writes the code that fits the "__scaling__" container to the view whenever its size changes. The
// scale is the view's size divided by the container's bounds, and a transform does not alter
// bounds, so repeated resizing does not build up. The container must have been entered under that
// name by addScalingContainerWithSize().
void ZLSwiftCodeProvider::addLayoutSubelements()
{
    if (m_generateForMac) {
        // The Mac version runs from the frame notification registered in
        // beginSetupAndUseCompletionBlocksTable(). It takes the smaller scale, so the canvas is
        // wholly visible: a 200 by 100 canvas in a 400 by 300 view has scales 2 and 3 and is drawn
        // at 2. Actions are disabled because a layer would otherwise animate to the new transform
        // and position.
        appendLines(m_codeStr, {
            "\n\n\t@objc func frameDidChange(notification: NSNotification) {",
            "\n\t\tif let scalingView = self.layersByName[\"__scaling__\"] {",
            "\n\t\t\tvar xScale = self.bounds.size.width / scalingView.bounds.size.width",
            "\n\t\t\tvar yScale = self.bounds.size.height / scalingView.bounds.size.height",
            "\n\t\t\tlet scale = min(xScale, yScale)",
            "\n\t\t\txScale = scale",
            "\n\t\t\tyScale = scale",
            "\n\t\t\tCATransaction.begin()",
            "\n\t\t\tCATransaction.setValue(kCFBooleanTrue, forKey: kCATransactionDisableActions)",
            "\n\t\t\tscalingView.transform = CATransform3DMakeScale(xScale, yScale, 1.0)",
            "\n\t\t\tscalingView.position = CGPoint(x:self.bounds.midX, y:self.bounds.midY)",
            "\n\t\t\tCATransaction.commit()",
            "\n\t\t}",
            "\n\t}",
        });
        return;
    }
    // The UIKit version follows contentMode. For a 200 by 100 canvas in a 400 by 300 view,
    // .scaleToFill keeps 2 across and 3 down, .scaleAspectFill uses 3 for both, and the remaining
    // modes use 2 for both.
    appendLines(m_codeStr, {"\n\n\toverride func layoutSubviews() {", "\n\t\tsuper.layoutSubviews()"});
    // The cast text brings its own trailing space, so the line is well formed with it and without
    // it.
    append(T::fill("\n\n\t\tif let scalingView = self.viewsByName[\"__scaling__\"] %@{", {m_isQBPPuppet ? "as? UIView " : ""}));
    appendLines(m_codeStr, {
        "\n\t\t\tvar xScale = self.bounds.size.width / scalingView.bounds.size.width",
        "\n\t\t\tvar yScale = self.bounds.size.height / scalingView.bounds.size.height",
        "\n\t\t\tswitch contentMode {",
        "\n\t\t\tcase .scaleToFill:",
        "\n\t\t\t\tbreak",
        "\n\t\t\tcase .scaleAspectFill:",
        "\n\t\t\t\tlet scale = max(xScale, yScale)",
        "\n\t\t\t\txScale = scale",
        "\n\t\t\t\tyScale = scale",
        "\n\t\t\tdefault:",
        "\n\t\t\t\tlet scale = min(xScale, yScale)",
        "\n\t\t\t\txScale = scale",
        "\n\t\t\t\tyScale = scale",
        "\n\t\t\t}",
        "\n\t\t\tscalingView.transform = CGAffineTransform(scaleX: xScale, y: yScale)",
        "\n\t\t\tscalingView.center = CGPoint(x:self.bounds.midX, y:self.bounds.midY)",
        "\n\t\t}",
        "\n\t}",
    });
}

// --- set-up of the hierarchy

void ZLSwiftCodeProvider::beginSetupAndUseCompletionBlocksTable(bool)
{
    // Opens the function that endSetupIncludesLayers() closes. The completion flag is ignored,
    // since the completion table is a property with its own initial value and needs no setup.
    append(QStringLiteral("\n\n\tfunc setupHierarchy() {"));
    // Registers the method that addLayoutSubelements() writes for the Mac; the selector does not
    // compile unless that method is generated too.
    if (m_generateForMac)
        append(T::fill("\n\t\tNotificationCenter.default.addObserver(self, selector: #selector(%@.frameDidChange), "
                       "name: NSView.frameDidChangeNotification, object: self)",
                       {generatedClassName()}));
}

// These locals shadow the properties of the same names while the hierarchy is built, and
// endSetupIncludesLayers() copies them over. The flags must cover what the later pieces use: a
// dictionary for the registered elements, and bundle for images and video. The bundle is the one
// containing the generated class, so resources are found when the class lives in a framework.
QString ZLSwiftCodeProvider::codeForLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle)
{
    QString code;
    if (includesLayers)
        code += QStringLiteral("\n\t\tvar layersByName: [String : CALayer] = [:]");
    if (includesViews)
        code += m_generateForMac ? QStringLiteral("\n\t\tvar viewsByName: [String : NSView] = [:]")
                                 : QStringLiteral("\n\t\tvar viewsByName: [String : UIView] = [:]");
    if (usesBundle)
        code += QStringLiteral("\n\t\tlet bundle = Bundle(for:type(of: self))");
    return code;
}

void ZLSwiftCodeProvider::addLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle)
{
    append(codeForLocalSetupVariablesIncludesLayer(includesLayers, includesViews, usesBundle));
}

void ZLSwiftCodeProvider::addScalingContainerWithSize(const QSizeF& canvasSize, bool, bool clippedToBounds,
                                                      const std::optional<platform::Color>& backgroundColor)
{
    // Bounds are written as whole numbers, but the middle is worked out from the unrounded size: a
    // canvas 101 wide gives width 101 and x 50.5.
    const int width = int(canvasSize.width());
    const int height = int(canvasSize.height());
    const double halfWidth = canvasSize.width() / 2.0;
    const double halfHeight = canvasSize.height() / 2.0;
    // On the Mac the container is a layer kept in layersByName, otherwise a view kept in
    // viewsByName. The matching dictionary must have been declared by
    // addLocalSetupVariablesIncludesLayer(), and the resizing code looks the container up in the
    // same one.
    if (m_generateForMac) {
        append(QStringLiteral("\n\t\tlet __scaling__ = CALayer()"));
        append(T::fill("\n\t\t__scaling__.bounds = CGRect(x:0, y:0, width:%d, height:%d)", {width, height}));
        append(T::fill("\n\t\t__scaling__.position = CGPoint(x:%0.1f, y:%0.1f)", {halfWidth, halfHeight}));
        if (clippedToBounds)
            append(QStringLiteral("\n\t\t__scaling__.masksToBounds = true"));
        // Only the three colour components are used; alpha is written as 1.0. Without a colour no
        // line is written and the container keeps its default background.
        if (backgroundColor)
            append(T::fill("\n\t\t__scaling__.backgroundColor = NSColor(red: %0.3f, green: %0.3f, blue: %0.3f, alpha: 1.0).cgColor",
                           {backgroundColor->red, backgroundColor->green, backgroundColor->blue}));
        // An NSView has no layer until it is layer-backed, and the optional chaining would then
        // skip this line silently. The view must want its layer before the generated code gets
        // here.
        append(QStringLiteral("\n\t\tself.layer?.addSublayer(__scaling__)"));
        append(QStringLiteral("\n\t\tlayersByName[\"__scaling__\"] = __scaling__"));
    } else {
        append(QStringLiteral("\n\t\tlet __scaling__ = UIView()"));
        append(T::fill("\n\t\t__scaling__.bounds = CGRect(x:0, y:0, width:%d, height:%d)", {width, height}));
        append(T::fill("\n\t\t__scaling__.center = CGPoint(x:%0.1f, y:%0.1f)", {halfWidth, halfHeight}));
        if (clippedToBounds)
            append(QStringLiteral("\n\t\t__scaling__.clipsToBounds = true"));
        // Handled as for the Mac container above, but with a UIColor, which a view takes directly.
        if (backgroundColor)
            append(T::fill("\n\t\t__scaling__.backgroundColor = UIColor(red: %0.3f, green: %0.3f, blue: %0.3f, alpha: 1.0)",
                           {backgroundColor->red, backgroundColor->green, backgroundColor->blue}));
        append(QStringLiteral("\n\t\tself.addSubview(__scaling__)"));
        append(QStringLiteral("\n\t\tviewsByName[\"__scaling__\"] = __scaling__"));
    }
}

// Relies on the bundle local, the videoPlayer property and the __scaling__ container, so it has to
// follow all three. The resource name carries its file extension, because withExtension is nil. If
// the file is missing, the block is skipped and videoPlayer stays nil.
void ZLSwiftCodeProvider::addVideoPlayerWithName(const QString& resourceName)
{
    append(T::fill("\n\t\tif let videoURL = bundle.url(forResource: \"%@\", withExtension: nil) {", {resourceName}));
    appendLines(m_codeStr, {
        "\n\t\t\tvideoPlayer = AVPlayer(url: videoURL)",
        "\n\t\t\tvideoPlayer?.seek(to: kCMTimeZero)",
        "\n\t\t\tlet videoPlayerLayer = AVPlayerLayer(player: videoPlayer)",
        "\n\t\t\tvideoPlayerLayer.frame = __scaling__.bounds",
    });
    // The container is itself a layer on the Mac; the UIKit one is a view, whose layer has to be
    // named.
    append(m_generateForMac ? QStringLiteral("\n\t\t\t__scaling__.addSublayer(videoPlayerLayer)")
                            : QStringLiteral("\n\t\t\t__scaling__.layer.addSublayer(videoPlayerLayer)"));
    append(QStringLiteral("\n\t\t}"));
}

void ZLSwiftCodeProvider::addLayerWithVariableName(const QString& variableName, const QString& elementName)
{
    addVariableWithName(variableName, QStringLiteral("CALayer"));
    append(T::fill("\n\t\t%@.name = \"%@\"", {variableName, elementName}));
}

// The type is called with empty parentheses, so it must be one that Swift can make without
// arguments.
void ZLSwiftCodeProvider::addVariableWithName(const QString& variableName, const QString& type)
{
    append(T::fill("\n\t\tlet %@ = %@()", {variableName, type}));
}

// The type is chosen when a UIButton is made, through an initializer argument, so
// addVariableWithName() cannot write this line. A custom button starts without the system's
// styling.
void ZLSwiftCodeProvider::addCustomButtonVariableWithName(const QString& variableName)
{
    append(T::fill("\n\t\tlet %@ = UIButton(type: .custom)", {variableName}));
}

void ZLSwiftCodeProvider::setWantsLayer(bool wantsLayer, const QString& variableName)
{
    append(T::fill("\n\t\t%@.wantsLayer = %@", {variableName, trueFalse(wantsLayer)}));
}

void ZLSwiftCodeProvider::setFrameWithRect(const QRectF& rect, const QString& variableName)
{
    append(T::fill("\n\t\t%@.frame = CGRectMake(%0.3f, %0.3f, %0.3f, %0.3f)",
                   {variableName, rect.x(), rect.y(), rect.width(), rect.height()}));
}

// The origin is fixed at zero, so the element's place comes from setPosition(). Sizes keep one
// decimal: 33.34 is written as 33.3.
void ZLSwiftCodeProvider::setBoundsWithSize(const QSizeF& size, const QString& variableName)
{
    append(T::fill("\n\t\t%@.bounds = CGRect(x:0, y:0, width:%0.1f, height:%0.1f)", {variableName, size.width(), size.height()}));
}

// anchorPoint belongs to CALayer, so a view is reached through its layer. The anchor is the point
// of the element that its position places, so the two calls have to agree about it.
void ZLSwiftCodeProvider::setAnchor(const QPointF& anchor, const QString& variableName, bool isLayer)
{
    append(T::fill("\n\t\t%@%@.anchorPoint = CGPoint(x:%0.3f, y:%0.3f)",
                   {variableName, isLayer ? "" : ".layer", anchor.x(), anchor.y()}));
}

// Writes a constant that is nil when the image cannot be found; the generated code then prints a
// warning and goes on. It uses the bundle local of the setup function.
void ZLSwiftCodeProvider::addImageVariableWithName(const QString& imageVariableName, const QString& imageFileName)
{
    if (m_generateForMac) {
        append(T::fill("\n\t\tlet %@ = bundle.image(forResource: NSImage.Name(rawValue:\"%@\"))",
                       {imageVariableName, zlcodenames::deletingPathExtension(imageFileName)}));
        append(T::fill("\n\t\tif %@ == nil {", {imageVariableName}));
        // Swift is named explicitly because inside an NSView a bare print would mean the view's
        // own method for printing on paper.
        append(T::fill("\n\t\t\tSwift.print(\"** Warning: Could not create image from '%@'\")", {imageFileName}));
    } else {
        append(T::fill("\n\t\tlet %@ = UIImage(named:\"%@\", in: bundle, compatibleWith: nil)", {imageVariableName, imageFileName}));
        append(T::fill("\n\t\tif %@ == nil {", {imageVariableName}));
        append(T::fill("\n\t\t\tprint(\"** Warning: Could not create image from '%@'\")", {imageFileName}));
    }
    append(QStringLiteral("\n\t\t}"));
}

void ZLSwiftCodeProvider::setLayerContents(const QString& layerVariableName, const QString& imageVariableName)
{
    if (m_generateForMac)
        append(T::fill("\n\t\t%@.contents = %@", {layerVariableName, imageVariableName}));
    else
        append(T::fill("\n\t\t%@.contents = %@.cgImage", {layerVariableName, imageVariableName}));
}

void ZLSwiftCodeProvider::setImageFromVariableNameOnImageViewWithVariableName(const QString& imageVariableName,
                                                                              const QString& imageViewVariableName)
{
    append(T::fill("\n\t\t%@.image = %@", {imageViewVariableName, imageVariableName}));
}

// Set as the background image, which is stretched to the button's size and leaves room for a title
// on top.
void ZLSwiftCodeProvider::setImageFromVariableNameOnButtonWithVariableName(const QString& imageVariableName,
                                                                           const QString& buttonVariableName)
{
    append(T::fill("\n\t\t%@.setBackgroundImage(%@, for:.normal)", {buttonVariableName, imageVariableName}));
}

void ZLSwiftCodeProvider::setCenterContentModeOnVariableNamed(const QString& variableName)
{
    // contentMode is a UIView property, so the Mac code gets no line.
    if (!m_generateForMac)
        append(T::fill("\n\t\t%@.contentMode = .center", {variableName}));
}

void ZLSwiftCodeProvider::setPosition(const QPointF& position, const QString& variableName, bool isLayer, bool hasCustomAnchor)
{
    // A layer is placed by position and a plain UIKit view by center. A view with its own anchor
    // is placed through its layer, and so is a Mac view, since NSView has no center property.
    const char* property = isLayer ? "position" : ((hasCustomAnchor || m_generateForMac) ? "layer.position" : "center");
    append(T::fill("\n\t\t%@.%@ = CGPoint(x:%0.3f, y:%0.3f)", {variableName, property, position.x(), position.y()}));
}

// Two decimals are kept, so an opacity of 0.333 is written as 0.33.
void ZLSwiftCodeProvider::setOpacity(float opacity, const QString& variableName, bool isLayer)
{
    append(T::fill("\n\t\t%@.%@ = %0.2f", {variableName, isLayer ? "opacity" : "alpha", opacity}));
}

// Both forms scale the element along its own axes first and rotate the result afterwards, so
// layers and views look alike. The opposite order would skew an element whose two scales differ.
// The angle is in radians and keeps two decimals here: a quarter turn is written as 1.57.
void ZLSwiftCodeProvider::setTransformWithXScaleAndYScaleAndZRotation(float xScale, float yScale, float zRotation,
                                                                      const QString& variableName, bool isLayer)
{
    if (isLayer)
        append(T::fill("\n\t\t%@.transform = CATransform3DScale(CATransform3DMakeRotation(%0.2f, 0, 0, 1), %0.2f, %0.2f, 1.0)",
                       {variableName, zRotation, xScale, yScale}));
    else
        append(T::fill("\n\t\t%@.transform = CGAffineTransform(rotationAngle: %0.2f).scaleBy(x: %0.2f, y: %0.2f)",
                       {variableName, zRotation, xScale, yScale}));
}

void ZLSwiftCodeProvider::setTransformWithXScale(float xScale, float yScale, const QString& variableName, bool isLayer)
{
    if (isLayer)
        append(T::fill("\n\t\t%@.transform = CATransform3DMakeScale(%0.2f, %0.2f, 1.0)", {variableName, xScale, yScale}));
    else
        append(T::fill("\n\t\t%@.transform = CGAffineTransform(scaleX: %0.2f, y: %0.2f)", {variableName, xScale, yScale}));
}

// Keeps three decimals, unlike the combined transform: a quarter turn is written as 1.571.
void ZLSwiftCodeProvider::setTransformWithZRotation(float zRotation, const QString& variableName, bool isLayer)
{
    if (isLayer)
        append(T::fill("\n\t\t%@.transform = CATransform3DMakeRotation(%0.3f, 0, 0, 1)", {variableName, zRotation}));
    else
        append(T::fill("\n\t\t%@.transform = CGAffineTransform(rotationAngle: %0.3f)", {variableName, zRotation}));
}

// Both templates take the same two values in the same order, so only the property name depends on
// isLayer.
void ZLSwiftCodeProvider::setText(const QString& text, const QString& variableName, bool isLayer)
{
    append(T::fill(isLayer ? "\n\t\t%@.string = \"%@\"" : "\n\t\t%@.text = \"%@\"", {variableName, escapingLineFeeds(text)}));
}

void ZLSwiftCodeProvider::setTextColor(const platform::Color& color, const QString& variableName, bool isLayer)
{
    append(T::fill(isLayer ? "\n\t\t%@.foregroundColor = CGColor(red: %0.3f, green: %0.3f, blue: %0.3f, alpha: 1)"
                           : "\n\t\t%@.textColor = UIColor(red: %0.3f, green: %0.3f, blue: %0.3f, alpha: 1)",
                   {variableName, color.red, color.green, color.blue}));
}

void ZLSwiftCodeProvider::setTextFont(const QString& fontName, double pointSize, const QString& variableName, bool isLayer)
{
    // The size is written one point smaller than given: 17 becomes 16.0.
    const double writtenSize = pointSize - 1.0;
    if (isLayer) {
        // The size is written twice because a text layer takes it from fontSize and ignores the
        // size held by the font object.
        append(T::fill("\n\t\t%@.fontSize = %0.1f", {variableName, writtenSize}));
        append(T::fill("\n\t\t%@.font = CTFontCreateWithName(\"%@\" as CFString, %0.1f, nil)", {variableName, fontName, writtenSize}));
    } else {
        append(T::fill("\n\t\t%@.font = UIFont(name: \"%@\", size: %0.1f)", {variableName, fontName, writtenSize}));
    }
}

void ZLSwiftCodeProvider::setTextAlignment(const ZLTextElement& element, const QString& variableName, bool isLayer)
{
    // Both tables are indexed by the numeric alignment mode: 0 is left, 1 right, 2 centre and 3
    // justified. Their order has to follow the numbering of ZLTextElement's modes.
    static const char* const layerNames[] = {"kCAAlignmentLeft", "kCAAlignmentRight", "kCAAlignmentCenter", "kCAAlignmentJustified"};
    static const char* const viewNames[] = {".left", ".right", ".center", ".justified"};
    const int64_t mode = int64_t(element.alignmentMode());
    // A mode outside the tables writes nothing, so the label or layer keeps its default alignment.
    if (mode < 0 || mode > 3)
        return;
    append(T::fill("\n\t\t%@.%@ = %@", {variableName, isLayer ? "alignmentMode" : "textAlignment",
                                        isLayer ? layerNames[mode] : viewNames[mode]}));
}

// When layers are used on UIKit, the masked element is a view and its layer takes the mask. On the
// Mac the variable already is the layer, and without layers the view's own mask property is set.
void ZLSwiftCodeProvider::addMask(const QString& maskVariableName, const QString& elementVariableName, bool usingLayers)
{
    append(T::fill("\n\t\t%@%@.mask = %@", {elementVariableName, (usingLayers && !m_generateForMac) ? ".layer" : "",
                                            maskVariableName}));
}

// For child a and parent b this writes b.layer.addSublayer(a) with layers on UIKit,
// b.addSublayer(a) with layers on the Mac, and b.addSubview(a) without layers. Later children are
// drawn above earlier ones, so the order of the calls is the stacking order.
void ZLSwiftCodeProvider::addElementWithName(const QString& childVariableName, const QString& parentVariableName,
                                             bool usingLayers)
{
    append(T::fill("\n\t\t%@%@.%@(%@)", {parentVariableName, (usingLayers && !m_generateForMac) ? ".layer" : "",
                                         usingLayers ? "addSublayer" : "addSubview", childVariableName}));
}

// The animation code finds its elements by this name, so the same userName has to be passed there.
// Names need to be unique within a dictionary, as a second entry replaces the first.
void ZLSwiftCodeProvider::addElementToByNameDictionaryWithVariableName(const QString& variableName, const QString& userName,
                                                                       bool isLayer)
{
    append(T::fill("\n\t\t%@[\"%@\"] = %@", {isLayer ? "layersByName" : "viewsByName", userName, variableName}));
}

// Copies the filled locals to the properties that the animation and resizing code reads. The flags
// must be those given for the local variables, or a line would assign the property to itself. Then
// it closes setupHierarchy().
void ZLSwiftCodeProvider::endSetupIncludesLayers(bool includesLayers, bool includesViews)
{
    append(QStringLiteral("\n"));
    if (includesLayers)
        append(QStringLiteral("\n\t\tself.layersByName = layersByName"));
    if (includesViews)
        append(QStringLiteral("\n\t\tself.viewsByName = viewsByName"));
    append(QStringLiteral("\n\t}"));
}

// --- standard animations

void ZLSwiftCodeProvider::beginStandardAnimationWithBaseName(const QString& baseName, const QString& userName,
                                                             bool addCompletionBlock, bool usesAnimationSuffix)
{
    // The q pieces declare parameters of the full function, and the r pieces are the arguments
    // passed when the caller of a shorter function gave no value. Swift requires arguments in the
    // declared order, so the suffix stands before the completion in both.
    const QString q1 = usesAnimationSuffix ? QStringLiteral(", animationKeySuffix: String") : QString("");
    const QString q2 = addCompletionBlock ? QStringLiteral(", completion: ((Bool) -> Void)?") : QString("");
    const QString r1 = usesAnimationSuffix ? QStringLiteral(", animationKeySuffix:\"\"") : QString("");
    const QString r2 = addCompletionBlock ? QStringLiteral(", completion: nil") : QString("");
    const QString passCompletion = QStringLiteral(", completion: completion");
    // An animation that is removed at its end needs no fill; one that stays keeps showing its last
    // values. The shorter functions derive the fill mode from removedOnCompletion this way, so
    // their callers need not pass it.
    const QString fillModePiece = QStringLiteral("fillMode: removedOnCompletion ? kCAFillModeRemoved : kCAFillModeBoth");
    const char* callBoth = "\n\t\tadd%@(beginTime: 0, fillMode: kCAFillModeBoth, removedOnCompletion: false%@)";
    const char* callRemoved = "\n\t\tadd%@(beginTime: 0, %@, removedOnCompletion: removedOnCompletion%@%@)";

    addCodeMarkWithName(userName);

    // The shorter functions differ only in their labels and all call the full one. For the base
    // name "Pulse" with completion blocks, Swift gets addPulse(), addPulse(completion:),
    // addPulse(removedOnCompletion:) and addPulse(removedOnCompletion:completion:) besides the
    // full form; without them, the two that take a completion are left out.
    append(T::fill("\n\n\tfunc add%@() {", {baseName}));
    append(T::fill(callBoth, {baseName, r1 + r2}));
    append(QStringLiteral("\n\t}"));

    if (addCompletionBlock) {
        append(T::fill("\n\n\tfunc add%@(%@) {", {baseName, "completion: ((Bool) -> Void)?"}));
        // Both branches write the same form of call and differ only in the suffix argument, so a
        // change to callBoth has to be made in this template too.
        if (!usesAnimationSuffix)
            append(T::fill("\n\t\tadd%@(beginTime: 0, fillMode: kCAFillModeBoth, removedOnCompletion: false, completion: completion)",
                           {baseName}));
        else
            append(T::fill(callBoth, {baseName, r1 + passCompletion}));
        append(QStringLiteral("\n\t}"));
    }

    append(T::fill("\n\n\tfunc add%@(removedOnCompletion: Bool) {", {baseName}));
    append(T::fill(callRemoved, {baseName, fillModePiece, r1, r2}));
    append(QStringLiteral("\n\t}"));

    if (addCompletionBlock) {
        append(T::fill("\n\n\tfunc add%@(removedOnCompletion: Bool%@) {", {baseName, ", completion: ((Bool) -> Void)?"}));
        append(T::fill(callRemoved, {baseName, fillModePiece, r1, passCompletion}));
        append(QStringLiteral("\n\t}"));
    }

    // The full function is left open: its body and closing brace come from
    // addStandardAnimationWithBaseName(), which has to be the next call that appends.
    append(T::fill("\n\n\tfunc add%@(beginTime: CFTimeInterval, fillMode: String, removedOnCompletion: Bool%@%@) {",
                   {baseName, q1, q2}));
}

// Finishes the function that beginStandardAnimationWithBaseName() left open, then writes its
// counterpart that removes the animation. Both bodies arrive as finished text from the codeFor
// methods.
void ZLSwiftCodeProvider::addStandardAnimationWithBaseName(const QString& baseName, const QString& addCode,
                                                           const QString& removeCode, bool)
{
    append(addCode);
    append(QStringLiteral("\n\t}"));
    append(T::fill("\n\n\tfunc remove%@() {", {baseName}));
    append(removeCode);
    append(QStringLiteral("\n\t}"));
}

QString ZLSwiftCodeProvider::codeForStartingVideo()
{
    return QStringLiteral("\n\t\tvideoPlayer?.seek(to: kCMTimeZero)\n\t\tvideoPlayer?.play()");
}

// A rate of 0 pauses the player, so it rests on the first frame, ready to be started again.
QString ZLSwiftCodeProvider::codeForStoppingVideo()
{
    return QStringLiteral("\n\t\tvideoPlayer?.seek(to: kCMTimeZero)\n\t\tvideoPlayer?.rate = 0");
}

// Wraps the contents in a function that takes its view as a parameter. It fits animation code made
// with isSingleElement, which refers to viewToAnimate instead of looking an element up by name.
QString ZLSwiftCodeProvider::codeForAnimatingViewWithContents(const QString& contents, const QString& methodName)
{
    return T::fill("func %@(viewToAnimate: %@) {", {methodName, m_generateForMac ? "NSView" : "UIView"})
        + T::fill("%@", {contents}) + QStringLiteral("\n}");
}

// The function name goes in without quotes, so it has to be a Swift expression such as the
// constant kCAMediaTimingFunctionEaseIn.
QString ZLSwiftCodeProvider::codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                             const QString& builtInFunctionName)
{
    return T::fill("\n\t\tlet %@ = CAMediaTimingFunction(name: %@)", {variableName, builtInFunctionName});
}

void ZLSwiftCodeProvider::addTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                      const QString& builtInFunctionName)
{
    append(codeForTimingFunctionDefinitionWithVariableName(variableName, builtInFunctionName));
}

// The control points are those of a cubic Bézier curve from (0, 0) to (1, 1), and two decimals of
// each are kept.
QString ZLSwiftCodeProvider::codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                             const QPointF& controlPoint1,
                                                                             const QPointF& controlPoint2)
{
    return T::fill("\n\t\tlet %@ = CAMediaTimingFunction(controlPoints: %0.2f, %0.2f, %0.2f, %0.2f)",
                   {variableName, controlPoint1.x(), controlPoint1.y(), controlPoint2.x(), controlPoint2.y()});
}

void ZLSwiftCodeProvider::addTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                      const QPointF& controlPoint1,
                                                                      const QPointF& controlPoint2)
{
    append(codeForTimingFunctionDefinitionWithVariableName(variableName, controlPoint1, controlPoint2));
}

QString ZLSwiftCodeProvider::codeForFloatWithName(const QString& variableName, float value)
{
    return T::fill("\n\t\tlet %@ = %0.3f", {variableName, value});
}

// Adds an animation that changes nothing visible and lasts as long as the whole group, so that a
// single end event can stand for all the animations together. The generated code expects a
// completion parameter in scope and the animationCompletions property. Nothing is added when the
// caller passes no completion.
QString ZLSwiftCodeProvider::codeForAddingRepresentativeAnimationWithBaseName(const QString& baseName, float durationInSeconds)
{
    const QString variable = QStringLiteral("representativeAnimation");
    QString code;
    code += QStringLiteral("\n\t\tif let complete = completion {");
    code += T::fill("\n\t\t\tlet %@ = CABasicAnimation(keyPath: \"not.a.real.key\")", {variable});
    code += T::fill("\n\t\t\t%@.duration = %0.3f", {variable, durationInSeconds});
    code += T::fill("\n\t\t\t%@.delegate = self", {variable});
    if (m_generateForMac) {
        code += T::fill("\n\t\t\tself.layer?.add(%@, forKey: \"%@\")", {variable, baseName});
        // A layer keeps a copy of the animation it is given, so the table is keyed by the one read
        // back from the layer and not by the local object. The animation therefore has to be added
        // before this line.
        code += T::fill("\n\t\t\tself.animationCompletions[layer!.animation(forKey: \"%@\")!] = complete", {baseName});
    } else {
        code += T::fill("\n\t\t\tself.layer.add(%@, forKey: \"%@\")", {variable, baseName});
        code += T::fill("\n\t\t\tself.animationCompletions[layer.animation(forKey: \"%@\")!] = complete", {baseName});
    }
    code += QStringLiteral("\n\t\t}");
    return code;
}

// Uses the base name as the key, as the adding code does, and reaches the view's own layer, where
// the representative animation lives.
QString ZLSwiftCodeProvider::codeForRemovingRepresentativeAnimationWithBaseName(const QString& baseName)
{
    if (m_generateForMac)
        return T::fill("\n\t\tself.layer?.removeAnimation(forKey: \"%@\")", {baseName});
    return T::fill("\n\t\tself.layer.removeAnimation(forKey: \"%@\")", {baseName});
}

// Names the Swift type to which the array of values is cast, or gives an empty result when no cast
// is written. For "contents" it has to match what codeForImageRefWithName() yields: an NSImage on
// the Mac, a CGImage otherwise.
QString ZLSwiftCodeProvider::valuesFormatStringForKeyPath(const QString& keyPath) const
{
    static const QStringList floatKeyPaths = {
        QStringLiteral("transform.rotation.z"),    QStringLiteral("opacity"),
        QStringLiteral("zPosition"),               QStringLiteral("transform.translation.x"),
        QStringLiteral("transform.translation.y"), QStringLiteral("transform.scale.x"),
        QStringLiteral("transform.scale.y"),
    };
    if (floatKeyPaths.contains(keyPath))
        return QStringLiteral("Float");
    if (keyPath == QLatin1String("contents"))
        return m_generateForMac ? QStringLiteral("NSImage") : QStringLiteral("CGImage");
    return QString();
}

// Writes one keyframe animation and adds it to its element. Values, times and timing functions
// arrive as ready lists, so their counts have to agree beforehand: Core Animation pairs each value
// with a key time and uses one timing function for each step between two values.
QString ZLSwiftCodeProvider::codeForAnimationWithVariableName(const QString& variableName, const QString& keyPath,
                                                              const QString& duration, const QString& values,
                                                              const QString& times, const QString& timingFunctions,
                                                              std::optional<bool> autoreverses, bool repeatForever,
                                                              const QString& animationKey,
                                                              const QString& animationKeySuffix,
                                                              const QString& elementUserName, bool isSingleElement)
{
    const QString& v = variableName;
    QString code;
    code += T::fill("\n\n\t\tlet %@ = CAKeyframeAnimation(keyPath: \"%@\")", {v, keyPath});
    code += T::fill("\n\t\t%@.duration = %@", {v, duration});
    code += T::fill("\n\t\t%@.values = [%@]", {v, values});
    const QString valueType = valuesFormatStringForKeyPath(keyPath);
    // The lines begin with their line feed instead of ending with it, so the cast can still join
    // the values: opacity going from 0 to 1 gives values = [0.000, 1.000] as [Float].
    if (!valueType.isEmpty())
        code += T::fill(" as [%@]", {valueType});
    code += T::fill("\n\t\t%@.keyTimes = [%@] as [NSNumber]", {v, times});
    if (!timingFunctions.isEmpty())
        code += T::fill("\n\t\t%@.timingFunctions = [%@]", {v, timingFunctions});
    // Three cases: no value writes no line and leaves the default, while true and false are both
    // written out.
    if (autoreverses)
        code += T::fill("\n\t\t%@.autoreverses = %@", {v, trueFalse(*autoreverses)});
    if (repeatForever)
        code += T::fill("\n\t\t%@.repeatCount = HUGE", {v});
    // These three names are parameters of the full function from
    // beginStandardAnimationWithBaseName(). The function around a single element's code does not
    // have them, so the lines are left out there.
    if (!isSingleElement) {
        code += T::fill("\n\t\t%@.beginTime = beginTime", {v});
        code += T::fill("\n\t\t%@.fillMode = fillMode", {v});
        code += T::fill("\n\t\t%@.isRemovedOnCompletion = removedOnCompletion", {v});
    }
    // Only whether the suffix is null matters; its text is not used. The key "fade" is written as
    // "fade" alone, or as "fade" + animationKeySuffix, where the Swift parameter supplies the
    // text. An empty suffix that is not null counts as present.
    const QString key = animationKeySuffix.isNull() ? T::fill("\"%@\"", {animationKey})
                                                    : T::fill("\"%@\" + animationKeySuffix", {animationKey});
    // A single element is the function's parameter. Others are looked up by name, as layers on the
    // Mac and as views otherwise, and a name that is not in the dictionary is skipped at run time
    // by the optional chaining.
    if (isSingleElement)
        code += T::fill(m_generateForMac ? "\n\t\tviewToAnimate.layer?.add(%@, forKey:%@)"
                                         : "\n\t\tviewToAnimate.layer.add(%@, forKey:%@)",
                        {v, key});
    else
        code += T::fill(m_generateForMac ? "\n\t\tself.layersByName[\"%@\"]?.add(%@, forKey:%@)"
                                         : "\n\t\tself.viewsByName[\"%@\"]?.layer.add(%@, forKey:%@)",
                        {elementUserName, v, key});
    return code;
}

// isLayer has to match the dictionary in which addElementToByNameDictionaryWithVariableName()
// entered the element, or the lookup finds nothing.
QString ZLSwiftCodeProvider::codeForRemovingAnimationWithKey(const QString& animationKey, const QString& elementName,
                                                             bool isLayer)
{
    if (isLayer)
        return T::fill("\n\t\tself.layersByName[\"%@\"]?.removeAnimation(forKey: \"%@\")", {elementName, animationKey});
    return T::fill("\n\t\tself.viewsByName[\"%@\"]?.layer.removeAnimation(forKey: \"%@\")", {elementName, animationKey});
}

QString ZLSwiftCodeProvider::codeForPropertySetterString(const QString& statement)
{
    return T::fill("\n\t\t%@", {statement});
}

// Swift needs no boxing in an array, so this is the plain number with three decimals: 0.5 gives
// 0.500. The array's element type comes from the cast after the list.
QString ZLSwiftCodeProvider::codeForBoxedNumber(float value)
{
    return T::fill("%0.3f", {value});
}

// Gives an expression for use inside a list of values. It works out the bundle itself, because the
// local of setupHierarchy() is not in scope in the animation functions. The image has to exist:
// the expression unwraps it by force.
QString ZLSwiftCodeProvider::codeForImageRefWithName(const QString& imageFileName)
{
    if (m_generateForMac)
        return T::fill("NSImage(named: NSImage.Name(rawValue:\"%@\"))!", {zlcodenames::deletingPathExtension(imageFileName)});
    return T::fill("UIImage(named: \"%@\", in: Bundle(for:type(of: self)), compatibleWith: nil)!.cgImage!", {imageFileName});
}

QString ZLSwiftCodeProvider::codeForPropertySetter(const QString& target, const QString& arrayString)
{
    return T::fill("\n\t\t%@ = [%@]", {target, arrayString});
}

// --- end of the class

void ZLSwiftCodeProvider::addAnimationDidStopMethod()
{
    // The entry is removed before the completion runs, so a completion that starts the same
    // animation again does not lose its new entry. Animations without an entry are ignored. The
    // flag is false when the animation was removed before its end.
    appendLines(m_codeStr, {
        "\n\n\t// MARK: CAAnimationDelegate",
        "\n\tfunc animationDidStop(_ anim: CAAnimation, finished flag: Bool) {",
        "\n\t\tif let completion = self.animationCompletions[anim] {",
        "\n\t\t\tself.animationCompletions.removeValue(forKey: anim)",
        "\n\t\t\tcompletion(flag)",
        "\n\t\t}",
        "\n\t}",
    });
}

void ZLSwiftCodeProvider::addRemoveAllAnimationsMethodWithBaseMethodNames(const QStringList& baseMethodNames, bool stopVideo)
{
    append(QStringLiteral("\n\n\tfunc removeAllAnimations() {"));
    // The same effect as codeForStoppingVideo(), so the two should be changed together.
    if (stopVideo) {
        append(QStringLiteral("\n\t\tvideoPlayer?.seek(to: kCMTimeZero)"));
        append(QStringLiteral("\n\t\tvideoPlayer?.rate = 0"));
    }
    append(QStringLiteral("\n\t\tfor subview in viewsByName.values {"));
    append(m_generateForMac ? QStringLiteral("\n\t\t\tsubview.layer!.removeAllAnimations()")
                            : QStringLiteral("\n\t\t\tsubview.layer.removeAllAnimations()"));
    append(QStringLiteral("\n\t\t}"));
    // The representative animations sit on the view's own layer under the base names, which the
    // loop over the subviews does not reach, so they are removed by key.
    for (const QString& name : baseMethodNames)
        append(T::fill(m_generateForMac ? "\n\t\tself.layer?.removeAnimation(forKey: \"%@\")"
                                        : "\n\t\tself.layer.removeAnimation(forKey: \"%@\")",
                       {name}));
    append(QStringLiteral("\n\t}"));
}

void ZLSwiftCodeProvider::endClassDefinition()
{
    // Closes the brace from beginClassDefinitionWithSuperName(); whatever is appended afterwards
    // stands at file level.
    append(QStringLiteral("\n}"));
}

// Swift needs a single file, with no separate header. The text is what has been appended so far,
// so this comes after the class has been ended.
std::map<QString, QString> ZLSwiftCodeProvider::fileContentsByName()
{
    return {{T::fill("%@.swift", {generatedClassName()}), m_codeStr}};
}
