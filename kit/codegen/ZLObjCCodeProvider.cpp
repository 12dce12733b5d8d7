/*
 * Writes an Objective-C class as text into two buffers, one for the .m file and one for the .h
 * file, which fileContentsByName returns. Methods named add, begin, end and set append to them,
 * while codeFor methods return a piece for the caller to place. The class, the set-up method and
 * each animation's add method are opened by one call and closed by a later one, so braces match
 * only if the calls come in order. Generated statements find each other by variable name and
 * dictionary key, and the Mac flag picks AppKit or UIKit forms.
 */
#include "kit/codegen/ZLObjCCodeProvider.h"

#include "kit/codegen/ZLCodeNames.h"
#include "kit/codegen/ZLCodeTemplate.h"

using T = ZLCodeTemplate;

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

// --- file framing and imports

void ZLObjCCodeProvider::addTopComments()
{
    append(topCommentsForFileName(T::fill("%@.m", {generatedClassName()})));
    appendH(topCommentsForFileName(T::fill("%@.h", {generatedClassName()})));
}

void ZLObjCCodeProvider::beginImports()
{
    append(QStringLiteral("\n"));
    appendH(QStringLiteral("\n"));
}

void ZLObjCCodeProvider::addFrameworkDependency(const QString& framework)
{
    // Frameworks are imported in the header; the .m file gets them through its import of that
    // header.
    appendH(T::fill("\n@import %@;", {framework}));
}

void ZLObjCCodeProvider::addPassthroughViewDeclaration()
{
    // Only the UIKit form exists, so a Mac class gets no text here.
    if (m_generateForMac)
        return;
    append(QStringLiteral("\n"));
    append(QStringLiteral("\n"));
    append(T::fill("@interface %@ : %@\n", {passthroughClassname(), "UIView"}));
    append(QStringLiteral("@end\n"));
    append(T::fill("@implementation %@\n", {passthroughClassname()}));
    // The generated view counts a point as inside only when one of its subviews does, so touches
    // on its empty areas reach whatever lies behind. The point is converted first because each
    // subview tests in its own coordinates.
    append(QStringLiteral("- (BOOL)pointInside:(CGPoint)point withEvent:(UIEvent *)event {\n"));
    append(QStringLiteral("    for ( UIView *subview in self.subviews ) {\n"));
    append(QStringLiteral("        if ( [subview pointInside:[self convertPoint:point toView:subview] withEvent:event]) { return true; }\n"));
    append(QStringLiteral("    }\n"));
    append(QStringLiteral("    return false;\n"));
    append(QStringLiteral("}\n"));
    append(QStringLiteral("@end"));
}

void ZLObjCCodeProvider::addClassDependency(const QString& className)
{
    appendH(T::fill("\n#import \"%@.h\"", {className}));
}

void ZLObjCCodeProvider::endImports()
{
    // The .m file imports its own header last, after the other text of the import section.
    append(T::fill("\n#import \"%@.h\"", {generatedClassName()}));
}

// --- button delegate

void ZLObjCCodeProvider::beginButtonDelegateDefinitionWithName(const QString& protocolName)
{
    // Leaves the protocol open in the header until endButtonDelegateDefinition. It must be written
    // before the class interface, whose delegate property names the protocol.
    appendH(T::fill("\n\n@protocol %@ <NSObject>", {protocolName}));
}

void ZLObjCCodeProvider::addButtonDelegateMethodWithName(const QString& methodName, const QString& buttonParameterName)
{
    appendH(T::fill("\n- (void)%@:(UIButton *)%@;", {methodName, buttonParameterName}));
}

void ZLObjCCodeProvider::endButtonDelegateDefinition()
{
    appendH(QStringLiteral("\n@end"));
}

// --- class definition

void ZLObjCCodeProvider::beginClassDefinitionWithSuperName(const QString& superName, bool useCompletionBlocksTable)
{
    appendH(QStringLiteral("\n\nIB_DESIGNABLE"));
    // The header interface stays open so that later calls can add properties and method
    // declarations; endClassDefinition closes it.
    appendH(T::fill("\n@interface %@ : %@", {generatedClassName(), superName}));
    appendH(QStringLiteral("\n"));
    // The class extension in the .m file keeps the delegate conformance and the completion table
    // out of the public header. Unlike the header interface it is closed at once, and the
    // implementation opened after it stays open.
    append(T::fill("\n\n@interface %@ () <CAAnimationDelegate>", {generatedClassName()}));
    if (useCompletionBlocksTable)
        append(QStringLiteral("\n@property (strong, nonatomic) NSMapTable *completionBlocksByAnimation;"));
    append(QStringLiteral("\n@end"));
    append(T::fill("\n\n@implementation %@", {generatedClassName()}));
}

void ZLObjCCodeProvider::addButtonDelegatePropertyWithType(const QString& protocolName, const QString& propertyName)
{
    // The property is weak, so the view does not keep its delegate alive.
    appendH(T::fill("\n\n@property (weak, nonatomic) IBOutlet id<%@> %@;", {protocolName, propertyName}));
}

void ZLObjCCodeProvider::addSelfAsTargetAndAction(const QString& actionMethodName, const QString& buttonVariableName)
{
    // A statement for the body of the set-up method. The colon in the selector matches the single
    // button parameter of the method written by addButtonPassAlongMethodNamed.
    append(T::fill("\n\t[%@ addTarget:self action:@selector(%@:) forControlEvents:UIControlEventTouchUpInside];",
                   {buttonVariableName, actionMethodName}));
}

void ZLObjCCodeProvider::addButtonPassAlongMethodNamed(const QString& actionMethodName, const QString& delegatePropertyName,
                                                       const QString& buttonCodeName, const QString& delegateMethodName)
{
    // Writes a whole method, so it must be called between methods and not while the set-up is
    // open. With no delegate set, the generated message goes to nil and does nothing.
    append(QStringLiteral("\n"));
    append(T::fill("\n- (void)%@:(UIButton *)%@", {actionMethodName, buttonCodeName}));
    append(QStringLiteral("\n{"));
    append(T::fill("\n\t[self.%@ %@:%@];", {delegatePropertyName, delegateMethodName, buttonCodeName}));
    append(QStringLiteral("\n}"));
}

void ZLObjCCodeProvider::addFlippedViewMethod()
{
    append(QStringLiteral("\n\n"));
    // A flipped NSView has its origin at the top left with y growing downward, as UIKit views do.
    append(QStringLiteral("- (BOOL)isFlipped {\n"));
    append(QStringLiteral("\treturn YES;\n"));
    append(QStringLiteral("}\n"));
}

void ZLObjCCodeProvider::addViewsByNameProperty()
{
    // Declares the finished dictionary. The set-up fills a local mutable one of the same name and
    // assigns it in endSetupIncludesLayers.
    appendH(QStringLiteral("\n@property (strong, nonatomic) NSDictionary *viewsByName;"));
}

void ZLObjCCodeProvider::addLayersByNameProperty()
{
    appendH(QStringLiteral("\n@property (strong, nonatomic) NSDictionary *layersByName;"));
}

void ZLObjCCodeProvider::addInitializersForViewWithCanvasSize(const QSizeF& canvasSize)
{
    // The canvas size is cut to whole points: 320.5 by 480 gives CGRectMake(0,0,320,480).
    append(T::fill("\n\n- (instancetype)init\n{\n\treturn [self initWithFrame:CGRectMake(0,0,%d,%d)];\n}",
                   {int(canvasSize.width()), int(canvasSize.height())}));
    // Both designated ways in, from code and from an archive, run setupHierarchy; init reaches it
    // through initWithFrame, so each path runs it once.
    append(QStringLiteral("\n\n- (instancetype)initWithFrame:(CGRect)frame\n{\n\tself = [super initWithFrame:frame];\n"
                          "\tif (self)\n\t{\n\t\t[self setupHierarchy];\n\t}\n\treturn self;\n}"));
    append(QStringLiteral("\n\n- (instancetype)initWithCoder:(NSCoder *)coder\n{\n\tself = [super initWithCoder:coder];\n"
                          "\tif (self)\n\t{\n\t\t[self setupHierarchy];\n\t}\n\treturn self;\n}"));
}

void ZLObjCCodeProvider::addCodeMarkWithName(const QString& title)
{
    append(T::fill("\n\n#pragma mark - %@", {title}));
}

void ZLObjCCodeProvider::addLayoutSubelements()
{
    // Mac form: fits the canvas into the view with one scale for both axes. The method name must
    // match the selector registered by beginSetupAndUseCompletionBlocksTable, and the layer must
    // be stored under "__scaling__". Core Animation would animate the change of transform and
    // position, so the generated transaction turns actions off.
    static const char* const macLines[] = {
        "\n\n- (void)frameDidChange:(NSNotification *)notification",
        "\n{",
        "\n\tCALayer *scalingView = self.layersByName[@\"__scaling__\"];",
        "\n\tfloat xScale = self.bounds.size.width / scalingView.bounds.size.width;",
        "\n\tfloat yScale = self.bounds.size.height / scalingView.bounds.size.height;",
        "\n\tfloat scale = MIN(xScale, yScale);",
        "\n\txScale = scale;",
        "\n\tyScale = scale;",
        "\n\t[CATransaction begin];",
        "\n\t[CATransaction setValue:(id)kCFBooleanTrue forKey:kCATransactionDisableActions];",
        "\n\tscalingView.transform = CATransform3DMakeScale(xScale, yScale, 1.0);",
        "\n\tscalingView.position = CGPointMake(CGRectGetMidX(self.bounds), CGRectGetMidY(self.bounds));",
        "\n\t[CATransaction commit];",
        "\n}",
    };
    // UIKit form: the view's content mode decides the scale. For a 100 by 100 canvas in a 200 by
    // 100 view the factors are 2 and 1: scale-to-fill keeps both, aspect fill uses 2 for each
    // axis, and other modes use 1. The factors divide by bounds, which a transform does not
    // change, so repeated layouts do not add up.
    static const char* const iosLines[] = {
        "\n\n- (void)layoutSubviews",
        "\n{",
        "\n\t[super layoutSubviews];",
        "\n\n\tUIView *scalingView = self.viewsByName[@\"__scaling__\"];",
        "\n\tfloat xScale = self.bounds.size.width / scalingView.bounds.size.width;",
        "\n\tfloat yScale = self.bounds.size.height / scalingView.bounds.size.height;",
        "\n\tswitch (self.contentMode) {",
        "\n\t\tcase UIViewContentModeScaleToFill:",
        "\n\t\t\tbreak;",
        "\n\t\tcase UIViewContentModeScaleAspectFill:",
        "\n\t\t{",
        "\n\t\t\tfloat scale = MAX(xScale, yScale);",
        "\n\t\t\txScale = scale;",
        "\n\t\t\tyScale = scale;",
        "\n\t\t\tbreak;",
        "\n\t\t}",
        "\n\t\tdefault:",
        "\n\t\t{",
        "\n\t\t\tfloat scale = MIN(xScale, yScale);",
        "\n\t\t\txScale = scale;",
        "\n\t\t\tyScale = scale;",
        "\n\t\t\tbreak;",
        "\n\t\t}",
        "\n\t}",
        "\n\tscalingView.transform = CGAffineTransformMakeScale(xScale, yScale);",
        "\n\tscalingView.center = CGPointMake(CGRectGetMidX(self.bounds), CGRectGetMidY(self.bounds));",
        "\n}",
    };
    if (m_generateForMac) {
        // These lines are appended directly and not filled as templates, so a percent sign added
        // to them would be written as it stands.
        for (const char* line : macLines)
            append(QString::fromUtf8(line));
    } else {
        for (const char* line : iosLines)
            append(QString::fromUtf8(line));
    }
}

// --- set-up of the hierarchy

void ZLObjCCodeProvider::beginSetupAndUseCompletionBlocksTable(bool useTable)
{
    append(QStringLiteral("\n\n- (void)setupHierarchy"));
    append(QStringLiteral("\n{"));
    // Opaque-memory keys compare animations by pointer and do not retain them, while the blocks
    // are held strongly. The property exists only if the class definition was begun with the same
    // flag.
    if (useTable)
        append(QStringLiteral("\n\tself.completionBlocksByAnimation = [NSMapTable mapTableWithKeyOptions:"
                              "NSPointerFunctionsOpaqueMemory valueOptions:NSPointerFunctionsStrongMemory];"));
    // The Mac class follows its own size through this notification; the UIKit class overrides
    // layoutSubviews and needs no registration.
    if (m_generateForMac)
        append(QStringLiteral("\n\t[[NSNotificationCenter defaultCenter] addObserver:self selector:@selector(frameDidChange:) "
                              "name:NSViewFrameDidChangeNotification object:self];"));
}

QString ZLObjCCodeProvider::codeForLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle)
{
    // With no flag set the result is an empty string, not a null one only if something was added,
    // so callers should test it with isEmpty.
    QString code;
    if (includesLayers)
        code += QStringLiteral("\n\tNSMutableDictionary *layersByName = [NSMutableDictionary dictionary];");
    if (includesViews)
        code += QStringLiteral("\n\tNSMutableDictionary *viewsByName = [NSMutableDictionary dictionary];");
    if (usesBundle)
        code += QStringLiteral("\n\tNSBundle *bundle = [NSBundle bundleForClass:[self class]];");
    return code;
}

void ZLObjCCodeProvider::addLocalSetupVariablesIncludesLayer(bool includesLayers, bool includesViews, bool usesBundle)
{
    append(codeForLocalSetupVariablesIncludesLayer(includesLayers, includesViews, usesBundle));
}

void ZLObjCCodeProvider::addScalingContainerWithSize(const QSizeF& canvasSize, bool, bool clippedToBounds,
                                                     const std::optional<platform::Color>&)
{
    // Bounds use whole points while the centre keeps half points: a 375 by 667 canvas gives bounds
    // of 375 and 667 and a centre of 187.5, 333.5.
    const int width = int(canvasSize.width());
    const int height = int(canvasSize.height());
    const double halfWidth = canvasSize.width() / 2.0;
    const double halfHeight = canvasSize.height() / 2.0;
    // The platform alone decides between a layer and a view here; the two unnamed parameters do
    // not affect the text. The container is stored under "__scaling__" in the dictionary that the
    // layout method of the same platform reads, so the local variable for that dictionary must
    // already be written.
    if (m_generateForMac) {
        append(QStringLiteral("\n\n\tCALayer *__scaling__ = [CALayer layer];"));
        append(T::fill("\n\t__scaling__.bounds = CGRectMake(0, 0, %d, %d);", {width, height}));
        append(T::fill("\n\t__scaling__.position = CGPointMake(%0.1f, %0.1f);", {halfWidth, halfHeight}));
        if (clippedToBounds)
            append(QStringLiteral("\n\t__scaling__.masksToBounds = YES;"));
        append(QStringLiteral("\n\t[self.layer addSublayer:__scaling__];"));
        append(QStringLiteral("\n\tlayersByName[@\"__scaling__\"] = __scaling__;"));
    } else {
        append(QStringLiteral("\n\n\tUIView *__scaling__ = [UIView new];"));
        append(T::fill("\n\t__scaling__.bounds = CGRectMake(0, 0, %d, %d);", {width, height}));
        append(T::fill("\n\t__scaling__.center = CGPointMake(%0.1f, %0.1f);", {halfWidth, halfHeight}));
        if (clippedToBounds)
            append(QStringLiteral("\n\t__scaling__.layer.masksToBounds = YES;"));
        append(QStringLiteral("\n\t[self addSubview:__scaling__];"));
        append(QStringLiteral("\n\tviewsByName[@\"__scaling__\"] = __scaling__;"));
    }
}

void ZLObjCCodeProvider::addLayerWithVariableName(const QString& variableName, const QString& elementName)
{
    append(T::fill("\n\tCALayer *%@ = [CALayer layer];", {variableName}));
    // The layer gets the element's own name, while variableName is only the identifier used in the
    // code.
    append(T::fill("\n\t%@.name = @\"%@\";", {variableName, elementName}));
}

void ZLObjCCodeProvider::addVariableWithName(const QString& variableName, const QString& type)
{
    // The type is written twice, once as the declared class and once as the receiver of new, so it
    // must be a bare class name without an asterisk.
    append(T::fill("\n\t%@ *%@ = [%@ new];", {type, variableName, type}));
}

void ZLObjCCodeProvider::addCustomButtonVariableWithName(const QString& variableName)
{
    // Buttons come from a factory method because their type can be chosen only at creation.
    append(T::fill("\n\tUIButton *%@ = [UIButton buttonWithType:UIButtonTypeCustom];", {variableName}));
}

void ZLObjCCodeProvider::setWantsLayer(bool wantsLayer, const QString& variableName)
{
    append(T::fill("\n\t[%@ setWantsLayer:%@];", {variableName, yesNo(wantsLayer)}));
}

void ZLObjCCodeProvider::setFrameWithRect(const QRectF& rect, const QString& variableName)
{
    // Three decimals here against one in setBoundsWithSize: a width of 33.3333 becomes 33.333 in a
    // frame and 33.3 in bounds.
    append(T::fill("\n\t%@.frame = CGRectMake(%0.3f, %0.3f, %0.3f, %0.3f);",
                   {variableName, rect.x(), rect.y(), rect.width(), rect.height()}));
}

void ZLObjCCodeProvider::setBoundsWithSize(const QSizeF& size, const QString& variableName)
{
    // The origin stays at zero because setPosition places the element in its parent.
    append(T::fill("\n\t%@.bounds = CGRectMake(0, 0, %0.1f, %0.1f);", {variableName, size.width(), size.height()}));
}

void ZLObjCCodeProvider::setAnchor(const QPointF& anchor, const QString& variableName, bool isLayer)
{
    // The anchor is reached through the layer when the variable is a view.
    append(T::fill("\n\t%@%@.anchorPoint = CGPointMake(%0.3f, %0.3f);",
                   {variableName, isLayer ? "" : ".layer", anchor.x(), anchor.y()}));
}

void ZLObjCCodeProvider::addImageVariableWithName(const QString& imageVariableName, const QString& imageFileName)
{
    // AppKit looks the resource up by name without its extension, UIKit by the full file name.
    // Both use the local bundle variable, so the set-up variables must have been written with
    // usesBundle.
    if (m_generateForMac)
        append(T::fill("\n\tNSImage *%@ = [bundle imageForResource:@\"%@\"];",
                       {imageVariableName, zlcodenames::deletingPathExtension(imageFileName)}));
    else
        append(T::fill("\n\tUIImage *%@ = [UIImage imageNamed:@\"%@\" inBundle:bundle compatibleWithTraitCollection:nil];",
                       {imageVariableName, imageFileName}));
    // The generated class logs a missing image and goes on with nil; the message keeps the full
    // file name on both platforms.
    append(T::fill("\n\tif ( %@ == nil ) { NSLog(@\"** Warning: Could not create image from '%@'.\"); }",
                   {imageVariableName, imageFileName}));
}

void ZLObjCCodeProvider::setLayerContents(const QString& layerVariableName, const QString& imageVariableName)
{
    // On the Mac a layer accepts an NSImage as its contents. On iOS it needs the CGImage, a Core
    // Foundation type that takes a bridged cast to become an object.
    if (m_generateForMac)
        append(T::fill("\n\t%@.contents = (id)%@;", {layerVariableName, imageVariableName}));
    else
        append(T::fill("\n\t%@.contents = (__bridge id)%@.CGImage;", {layerVariableName, imageVariableName}));
}

void ZLObjCCodeProvider::setImageFromVariableNameOnImageViewWithVariableName(const QString& imageVariableName,
                                                                             const QString& imageViewVariableName)
{
    append(T::fill("\n\t%@.image = %@;", {imageViewVariableName, imageVariableName}));
}

void ZLObjCCodeProvider::setImageFromVariableNameOnButtonWithVariableName(const QString& imageVariableName,
                                                                          const QString& buttonVariableName)
{
    // Set as the background image, which a UIButton stretches to its bounds, unlike its foreground
    // image.
    append(T::fill("\n\t[%@ setBackgroundImage:%@ forState:UIControlStateNormal];", {buttonVariableName, imageVariableName}));
}

void ZLObjCCodeProvider::setCenterContentModeOnVariableNamed(const QString& variableName)
{
    // contentMode belongs to UIView, so the Mac class gets no line.
    if (!m_generateForMac)
        append(T::fill("\n\t%@.contentMode = UIViewContentModeCenter;", {variableName}));
}

void ZLObjCCodeProvider::setPosition(const QPointF& position, const QString& variableName, bool isLayer, bool hasCustomAnchor)
{
    // A layer variable has position itself. A view uses its layer's position on the Mac, where
    // NSView has no center, or when its anchor was changed; other UIKit views use center.
    const char* property = isLayer ? "position" : ((hasCustomAnchor || m_generateForMac) ? "layer.position" : "center");
    append(T::fill("\n\t%@.%@ = CGPointMake(%0.3f, %0.3f);", {variableName, property, position.x(), position.y()}));
}

void ZLObjCCodeProvider::setOpacity(float opacity, const QString& variableName, bool isLayer)
{
    // Layers call the property opacity and views alpha. Two decimals are kept, so 0.333 becomes
    // 0.33.
    append(T::fill("\n\t%@.%@ = %0.2f;", {variableName, isLayer ? "opacity" : "alpha", opacity}));
}

void ZLObjCCodeProvider::setTransformWithXScaleAndYScaleAndZRotation(float xScale, float yScale, float zRotation,
                                                                     const QString& variableName, bool isLayer)
{
    // The scale is applied to the rotation matrix, so the element is first scaled along its own
    // axes and then turned; swapping the two would skew an element with unequal scales.
    if (isLayer)
        append(T::fill("\n\t%@.transform = CATransform3DScale(CATransform3DMakeRotation(%0.2f, 0, 0, 1), %0.2f, %0.2f, 1.0);",
                       {variableName, zRotation, xScale, yScale}));
    else
        append(T::fill("\n\t%@.transform = CGAffineTransformScale(CGAffineTransformMakeRotation(%0.2f), %0.2f, %0.2f);",
                       {variableName, zRotation, xScale, yScale}));
}

void ZLObjCCodeProvider::setTransformWithXScale(float xScale, float yScale, const QString& variableName, bool isLayer)
{
    if (isLayer)
        append(T::fill("\n\t%@.transform = CATransform3DMakeScale(%0.2f, %0.2f, 1.0);", {variableName, xScale, yScale}));
    else
        append(T::fill("\n\t%@.transform = CGAffineTransformMakeScale(%0.2f, %0.2f);", {variableName, xScale, yScale}));
}

void ZLObjCCodeProvider::setTransformWithZRotation(float zRotation, const QString& variableName, bool isLayer)
{
    // The angle has three decimals here and two in the combined form: 0.7854 is written as 0.785
    // here and as 0.79 there.
    if (isLayer)
        append(T::fill("\n\t%@.transform = CATransform3DMakeRotation(%0.3f, 0, 0, 1);", {variableName, zRotation}));
    else
        append(T::fill("\n\t%@.transform = CGAffineTransformMakeRotation(%0.3f);", {variableName, zRotation}));
}

void ZLObjCCodeProvider::addMask(const QString& maskVariableName, const QString& elementVariableName, bool usingLayers)
{
    // With layers on iOS the masked element is a view, so the mask goes on its layer: [card.layer
    // setMask:cardMask]. On the Mac the element variable is already a layer, which gives [card
    // setMask:cardMask].
    append(T::fill("\n\t[%@%@ %@:%@];", {elementVariableName, (usingLayers && !m_generateForMac) ? ".layer" : "",
                                          usingLayers ? "setMask" : "setMaskView", maskVariableName}));
}

void ZLObjCCodeProvider::addElementWithName(const QString& childVariableName, const QString& parentVariableName,
                                            bool usingLayers)
{
    // Follows the same rule as addMask: only on iOS with layers is the parent reached through
    // .layer. The calls decide the stacking, since each child is added above the ones before it.
    append(T::fill("\n\t[%@%@ %@:%@];", {parentVariableName, (usingLayers && !m_generateForMac) ? ".layer" : "",
                                          usingLayers ? "addSublayer" : "addSubview", childVariableName}));
}

void ZLObjCCodeProvider::addElementToByNameDictionaryWithVariableName(const QString& variableName, const QString& userName,
                                                                      bool isLayer)
{
    // Writes into the local dictionary, so it must come after the set-up variables and before
    // endSetupIncludesLayers. A repeated user name replaces the earlier entry, and animations
    // would then find only the later element.
    append(T::fill("\n\t%@[@\"%@\"] = %@;", {isLayer ? "layersByName" : "viewsByName", userName, variableName}));
}

void ZLObjCCodeProvider::endSetupIncludesLayers(bool includesLayers, bool includesViews)
{
    append(QStringLiteral("\n"));
    // Each flag must match the one given for the local variables, since the line reads a local
    // dictionary declared only under that flag. The properties are nil until this point, which is
    // why the set-up works on the locals.
    if (includesLayers)
        append(QStringLiteral("\n\tself.layersByName = layersByName;"));
    if (includesViews)
        append(QStringLiteral("\n\tself.viewsByName = viewsByName;"));
    append(QStringLiteral("\n}"));
}

// --- standard animations

void ZLObjCCodeProvider::beginStandardAnimationWithBaseName(const QString& baseName, const QString& userName,
                                                            bool addCompletionBlock, bool usesAnimationSuffix)
{
    // The unused parts are QString("") and not QString(), because fill writes a null string as
    // "(null)" into the signature. The p parts extend declarations and the a parts extend calls;
    // both keep the order suffix, then completion, so that the selectors match.
    const QString p1 = usesAnimationSuffix ? QStringLiteral(" andAnimationKeySuffix:(NSString *)animationKeySuffix") : QString("");
    const QString p2 = addCompletionBlock ? QStringLiteral(" completion:(void (^)(BOOL finished))completionBlock") : QString("");
    const QString a1 = usesAnimationSuffix ? QStringLiteral(" andAnimationKeySuffix:@\"\"") : QString("");
    const QString a2 = addCompletionBlock ? QStringLiteral(" completion:NULL") : QString("");
    const QString a3 = addCompletionBlock ? QStringLiteral(" completion:completionBlock") : QString("");

    appendH(T::fill("\n\n// %@", {userName}));
    appendH(T::fill("\n- (void)add%@;", {baseName}));
    if (addCompletionBlock) {
        appendH(T::fill("\n- (void)add%@WithCompletion:(void (^)(BOOL finished))completionBlock;", {baseName}));
        appendH(T::fill("\n- (void)add%@AndRemoveOnCompletion:(BOOL)removedOnCompletion;", {baseName}));
        appendH(T::fill("\n- (void)add%@AndRemoveOnCompletion:(BOOL)removedOnCompletion completion:(void (^)(BOOL finished))completionBlock;",
                        {baseName}));
    } else {
        appendH(T::fill("\n- (void)add%@AndRemoveOnCompletion:(BOOL)removedOnCompletion;", {baseName}));
    }
    // The full form, to which the shorter methods forward. For base name FadeAnimation with
    // completion the selector is
    // addFadeAnimationWithBeginTime:andFillMode:andRemoveOnCompletion:completion:.
    appendH(T::fill("\n- (void)add%@WithBeginTime:(CFTimeInterval)beginTime andFillMode:(NSString *)fillMode andRemoveOnCompletion:(BOOL)removedOnCompletion%@%@;",
                    {baseName, p1, p2}));
    appendH(T::fill("\n- (void)remove%@;", {baseName}));

    // The mark goes to the .m file only; the header has the user name as a comment.
    addCodeMarkWithName(userName);

    // The plain form keeps the animation after its end and fills both ways, so the element holds
    // its last animated values.
    const char* callBoth = "\n\t[self add%@WithBeginTime:0 andFillMode:kCAFillModeBoth andRemoveOnCompletion:NO%@%@];";
    // Here the fill mode follows the flag: a removed animation fills nothing, so the element
    // returns to its model values, and a kept one fills both ways.
    const char* callRemoved = "\n\t[self add%@WithBeginTime:0 andFillMode:removedOnCompletion ? kCAFillModeRemoved : "
                              "kCAFillModeBoth andRemoveOnCompletion:removedOnCompletion%@%@];";
    append(T::fill("\n\n- (void)add%@", {baseName}));
    append(QStringLiteral("\n{"));
    append(T::fill(callBoth, {baseName, a1, a2}));
    append(QStringLiteral("\n}"));
    if (addCompletionBlock) {
        append(T::fill("\n\n- (void)add%@WithCompletion:(void (^)(BOOL finished))completionBlock", {baseName}));
        append(QStringLiteral("\n{"));
        // The same call as in the plain method, but passing on the caller's block where that one
        // passes NULL.
        append(T::fill(callBoth, {baseName, a1, a3}));
        append(QStringLiteral("\n}"));
    }
    append(T::fill("\n\n- (void)add%@AndRemoveOnCompletion:(BOOL)removedOnCompletion", {baseName}));
    append(QStringLiteral("\n{"));
    append(T::fill(callRemoved, {baseName, a1, a2}));
    append(QStringLiteral("\n}"));
    if (addCompletionBlock) {
        append(T::fill("\n\n- (void)add%@AndRemoveOnCompletion:(BOOL)removedOnCompletion completion:(void (^)(BOOL finished))completionBlock",
                       {baseName}));
        append(QStringLiteral("\n{"));
        append(T::fill(callRemoved, {baseName, a1, a3}));
        append(QStringLiteral("\n}"));
    }
    // Only the opening brace of this method is written. addStandardAnimationWithBaseName must
    // follow with the body and close it; any other text appended in between would land inside the
    // method.
    append(T::fill("\n\n- (void)add%@WithBeginTime:(CFTimeInterval)beginTime andFillMode:(NSString *)fillMode andRemoveOnCompletion:(BOOL)removedOnCompletion%@%@",
                   {baseName, p1, p2}));
    append(QStringLiteral("\n{"));
}

void ZLObjCCodeProvider::addStandardAnimationWithBaseName(const QString& baseName, const QString& addCode,
                                                          const QString& removeCode, bool)
{
    // The add code runs inside the method opened by beginStandardAnimationWithBaseName and may use
    // its parameters beginTime, fillMode and removedOnCompletion, plus the suffix and completion
    // block when they were requested.
    append(addCode);
    append(QStringLiteral("\n}"));
    append(T::fill("\n\n- (void)remove%@\n{", {baseName}));
    append(removeCode);
    append(QStringLiteral("\n}"));
}

QString ZLObjCCodeProvider::codeForAnimatingViewWithContents(const QString& contents, const QString& methodName)
{
    // The parameter name viewToAnimate is the one that codeForAnimationWithVariableName uses for a
    // single element, so the two must change together. Null contents would be written as "(null)";
    // pass an empty string for an empty body.
    return T::fill("- (void)%@:(%@)viewToAnimate", {methodName, m_generateForMac ? "NSView *" : "UIView *"})
        + QStringLiteral("\n{") + T::fill("%@", {contents}) + QStringLiteral("\n}");
}

QString ZLObjCCodeProvider::codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                            const QString& builtInFunctionName)
{
    // The function name is written without quotes, so it must be a constant such as
    // kCAMediaTimingFunctionLinear and not its text.
    return T::fill("\n\tCAMediaTimingFunction *%@ = [CAMediaTimingFunction functionWithName:%@];",
                   {variableName, builtInFunctionName});
}

void ZLObjCCodeProvider::addTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                     const QString& builtInFunctionName)
{
    append(codeForTimingFunctionDefinitionWithVariableName(variableName, builtInFunctionName));
}

QString ZLObjCCodeProvider::codeForTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                            const QPointF& controlPoint1,
                                                                            const QPointF& controlPoint2)
{
    // Control points keep two decimals: (0.42, 0) and (0.58, 1) are written as 0.42 :0.00 :0.58
    // :1.00.
    return T::fill("\n\tCAMediaTimingFunction *%@ = [CAMediaTimingFunction functionWithControlPoints:%0.2f :%0.2f :%0.2f :%0.2f];",
                   {variableName, controlPoint1.x(), controlPoint1.y(), controlPoint2.x(), controlPoint2.y()});
}

void ZLObjCCodeProvider::addTimingFunctionDefinitionWithVariableName(const QString& variableName,
                                                                     const QPointF& controlPoint1,
                                                                     const QPointF& controlPoint2)
{
    append(codeForTimingFunctionDefinitionWithVariableName(variableName, controlPoint1, controlPoint2));
}

QString ZLObjCCodeProvider::codeForFloatWithName(const QString& variableName, float value)
{
    return T::fill("\n\tfloat %@ = %0.3f;", {variableName, value});
}

QString ZLObjCCodeProvider::codeForAddingRepresentativeAnimationWithBaseName(const QString& baseName, float durationInSeconds)
{
    const QString variable = QStringLiteral("representativeAnimation");
    QString code;
    // The generated code does this only when the caller gave a block, so the enclosing method must
    // have a completionBlock parameter.
    code += QStringLiteral("\n\n\tif (completionBlock)");
    code += QStringLiteral("\n\t{");
    // The key path names no real property, so nothing visible changes; the animation only runs for
    // the given duration and then reports its end to the delegate. One completion can thus stand
    // for many keyframe animations.
    code += T::fill("\n\t\tCABasicAnimation *%@ = [CABasicAnimation animationWithKeyPath:@\"not.a.real.key\"];", {variable});
    code += T::fill("\n\t\t%@.duration = %0.3f;", {variable, durationInSeconds});
    code += T::fill("\n\t\t%@.delegate = self;", {variable});
    code += T::fill("\n\t\t[self.layer addAnimation:%@ forKey:@\"%@\"];", {variable, baseName});
    // The layer stores a copy of the added animation, and the delegate is later called with that
    // copy. The block is therefore filed under the object read back from the layer; the local
    // variable would never match in animationDidStop.
    code += T::fill("\n\t\t[self.completionBlocksByAnimation setObject:completionBlock forKey:[self.layer animationForKey:@\"%@\"]];",
                    {baseName});
    code += QStringLiteral("\n\t}");
    return code;
}

QString ZLObjCCodeProvider::codeForRemovingRepresentativeAnimationWithBaseName(const QString& baseName)
{
    // Uses the base name as key, as the adding code does. Removing a running animation makes Core
    // Animation call the delegate with finished set to NO, so the completion block still runs.
    return T::fill("\n\t[self.layer removeAnimationForKey:@\"%@\"];", {baseName});
}

QString ZLObjCCodeProvider::codeForAnimationWithVariableName(const QString& variableName, const QString& keyPath,
                                                             const QString& duration, const QString& values,
                                                             const QString& times, const QString& timingFunctions,
                                                             std::optional<bool> autoreverses, bool repeatForever,
                                                             const QString& animationKey,
                                                             const QString& animationKeySuffix,
                                                             const QString& elementUserName, bool isSingleElement)
{
    const QString& v = variableName;
    QString code;
    code += T::fill("\n\n\tCAKeyframeAnimation *%@ = [CAKeyframeAnimation animationWithKeyPath:@\"%@\"];", {v, keyPath});
    // Duration, values, times and timing functions are finished code and are inserted as they
    // stand, so duration may be a variable name or a number.
    code += T::fill("\n\t%@.duration = %@;", {v, duration});
    code += T::fill("\n\t%@.values = @[%@];", {v, values});
    code += T::fill("\n\t%@.keyTimes = @[%@];", {v, times});
    // Without timing functions the line is left out, as an empty array would say nothing about the
    // segments.
    if (!timingFunctions.isEmpty())
        code += T::fill("\n\t%@.timingFunctions = @[%@];", {v, timingFunctions});
    // An optional without a value writes no line, while false writes an explicit NO.
    if (autoreverses)
        code += T::fill("\n\t%@.autoreverses = %@;", {v, yesNo(*autoreverses)});
    if (repeatForever)
        code += T::fill("\n\t%@.repeatCount = HUGE_VALF;", {v});
    // The single-element method has only viewToAnimate as a parameter, so it must not refer to
    // beginTime, fillMode or removedOnCompletion.
    if (!isSingleElement) {
        code += T::fill("\n\t%@.beginTime = beginTime;", {v});
        code += T::fill("\n\t%@.fillMode = fillMode;", {v});
        code += T::fill("\n\t%@.removedOnCompletion = removedOnCompletion;", {v});
    }
    // Only whether the suffix is null matters; its text is not written. Null gives the literal
    // @"key", and anything else, even an empty string, gives [@"key"
    // stringByAppendingString:animationKeySuffix], which reads the parameter of the generated
    // method.
    const QString key = animationKeySuffix.isNull()
        ? T::fill("@\"%@\"", {animationKey})
        : T::fill("[@\"%@\" stringByAppendingString:animationKeySuffix]", {animationKey});
    if (isSingleElement)
        code += T::fill("\n\t[viewToAnimate.layer addAnimation:%@ forKey:%@];", {v, key});
    else if (m_generateForMac)
        code += T::fill("\n\t[self.layersByName[@\"%@\"] addAnimation:%@ forKey:%@];", {elementUserName, v, key});
    else
        code += T::fill("\n\t[[self.viewsByName[@\"%@\"] layer] addAnimation:%@ forKey:%@];", {elementUserName, v, key});
    return code;
}

QString ZLObjCCodeProvider::codeForRemovingAnimationWithKey(const QString& animationKey, const QString& elementName,
                                                            bool isLayer)
{
    // Here the caller's flag picks the dictionary, not the platform; it must name the one in which
    // the element was stored.
    if (isLayer)
        return T::fill("\n\t[self.layersByName[@\"%@\"] removeAnimationForKey:@\"%@\"];", {elementName, animationKey});
    return T::fill("\n\t[[self.viewsByName[@\"%@\"] layer] removeAnimationForKey:@\"%@\"];", {elementName, animationKey});
}

QString ZLObjCCodeProvider::codeForPropertySetterString(const QString& statement)
{
    return T::fill("\n\t%@;", {statement});
}

QString ZLObjCCodeProvider::codeForBoxedNumber(float value)
{
    // The values end up in an array literal, which holds only objects, so each number is boxed:
    // 0.5 becomes @(0.500).
    return T::fill("@(%0.3f)", {value});
}

QString ZLObjCCodeProvider::codeForImageRefWithName(const QString& imageFileName)
{
    // The cast to id lets the image stand in an array literal. As in addImageVariableWithName, the
    // Mac name has no extension.
    if (m_generateForMac)
        return T::fill("(id)[NSImage imageNamed:@\"%@\"]", {zlcodenames::deletingPathExtension(imageFileName)});
    return T::fill("(id)[UIImage imageNamed:@\"%@\"].CGImage", {imageFileName});
}

QString ZLObjCCodeProvider::codeForPropertySetter(const QString& target, const QString& arrayString)
{
    // The array string holds just the elements separated by commas; the brackets are added here.
    return T::fill("\n\t%@ = @[%@];", {target, arrayString});
}

// --- end of the class

void ZLObjCCodeProvider::addAnimationDidStopMethod()
{
    append(QStringLiteral("\n\n- (void)animationDidStop:(CAAnimation *)anim finished:(BOOL)flag"));
    append(QStringLiteral("\n{"));
    append(QStringLiteral("\n\tvoid (^completion)(BOOL) = [self.completionBlocksByAnimation objectForKey:anim];"));
    // The entry is removed before the block runs, so a finished animation leaves nothing in the
    // table; the local variable keeps the block alive for the call.
    append(QStringLiteral("\n\t[self.completionBlocksByAnimation removeObjectForKey:anim];"));
    // Calling a nil block would crash, so an animation without an entry in the table is passed
    // over.
    append(QStringLiteral("\n\tif (completion)"));
    append(QStringLiteral("\n\t{"));
    append(QStringLiteral("\n\t\tcompletion(flag);"));
    append(QStringLiteral("\n\t}"));
    append(QStringLiteral("\n}"));
}

void ZLObjCCodeProvider::addRemoveAllAnimationsMethodWithBaseMethodNames(const QStringList& baseMethodNames, bool)
{
    appendH(QStringLiteral("\n\n- (void)removeAllAnimations;"));
    append(QStringLiteral("\n\n- (void)removeAllAnimations"));
    append(QStringLiteral("\n{"));
    // Loops over the elements stored by name, layers on the Mac and views on iOS; the class needs
    // the matching dictionary property.
    append(m_generateForMac ? QStringLiteral("\n\tfor (CALayer *layer in self.layersByName.allValues)")
                            : QStringLiteral("\n\tfor (UIView *view in self.viewsByName.allValues)"));
    append(QStringLiteral("\n\t{"));
    append(m_generateForMac ? QStringLiteral("\n\t\t[layer removeAllAnimations];")
                            : QStringLiteral("\n\t\t[view.layer removeAllAnimations];"));
    append(QStringLiteral("\n\t}"));
    // The representative animations were added to the view's own layer, which the loop above does
    // not reach as the view is not in its own dictionary. They are removed by base name, the key
    // they were added under, which leaves other animations on that layer alone.
    for (const QString& name : baseMethodNames)
        append(T::fill("\n\t[self.layer removeAnimationForKey:@\"%@\"];", {name}));
    append(QStringLiteral("\n}"));
}

void ZLObjCCodeProvider::endClassDefinition()
{
    // Closes the implementation in the .m file and, below, the interface in the header; no method
    // or property may be written after this call.
    append(QStringLiteral("\n\n@end"));
    appendH(QStringLiteral("\n\n@end"));
}

std::map<QString, QString> ZLObjCCodeProvider::fileContentsByName()
{
    // Returns the buffers as they stand and clears nothing, so call it after endClassDefinition;
    // an earlier call gives files without their closing @end.
    return {
        {T::fill("%@.m", {generatedClassName()}), m_codeStr},
        {T::fill("%@.h", {generatedClassName()}), m_codeStr_H},
    };
}
