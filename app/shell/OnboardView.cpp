/*
 * Draws the welcome artwork as a tree of layers and plays two named animations on it. Construction
 * puts one layer per artwork entry under a scaling root, which a resize fits to the widget. Adding
 * an animation attaches keyframe tracks to the layers, attaches a placeholder to the view layer
 * when a completion is given, and starts a timer. Each tick handles finished animations, asks for
 * a repaint and stops the timer once nothing is left to run.
 */
#include "app/shell/OnboardView.h"

#include "app/ui/support/ZLDImage.h"
#include "platform/layers/TimeSource.h"

#include <QPainter>

namespace {

// `position` is where the anchor point lands in the root layer, and `anchorPoint` is a fraction of
// the size. For "frame", half of 803 by 472 gives its position of 401.5, 236.
struct ArtworkLayer {
    const char* name;
    QSizeF size;
    QPointF anchorPoint;
    QPointF position;
    float opacity;
};

// The composition, bottom to top; each layer shows the bundle image of its name (except
// "animator 1", which shows "animator").
const ArtworkLayer kLayers[] = {
    {"frame", {803, 472}, {0.5, 0.5}, {401.5, 236.0}, 0},
    {"stem_pome", {72, 207}, {0.5, 0.995}, {240.116, 361.25}, 1},
    {"x_cancel", {12, 12}, {0.5, 0.5}, {10.207, 11.113}, 0},
    {"play", {30, 29}, {0.583, 0.532}, {142.581, 92.625}, 0},
    {"line", {415, 1}, {0.5, 0.5}, {257.207, 61.113}, 1},
    {"welcome", {131, 17}, {0.5, 0.5}, {257.529, 44.255}, 1},
    {"cover_mask", {132, 134}, {0.5, 0.5}, {237.741, 404.464}, 1},
    {"pomemini", {38, 39}, {0.5, 0.5}, {299.528, 91.849}, 0},
    {"Pome3d", {462, 415}, {0.5, 0.5}, {311.579, 236.232}, 1},
    {"checkbox", {11, 11}, {0.341, 0.531}, {373.458, 451.453}, 0},
    {"check", {12, 9}, {0.5, 0.5}, {377.16, 450.105}, 0},
    {"animator 1", {339, 19}, {0.5, 0.5}, {261.991, 422.385}, 1},
    {"add", {31, 30}, {0.5, 0.5}, {572.002, 442.482}, 0},
};

const QString kScalingLayerName = QStringLiteral("__scaling__");
// These two names are the keys of the placeholder animations on the view layer; adding and
// removing must use the same one.
const QString kPomeDown = QStringLiteral("PomeDown");
const QString kPomePopUp = QStringLiteral("PomePopUp");
constexpr double kPomeDownDuration = 5.0;
constexpr double kPomePopUpDuration = 0.5;

platform::TimingFunction timing(platform::TimingFunction::Name name)
{
    return platform::TimingFunction::named(name);
}

} // namespace

// The delegate of a placeholder animation: tells the view when it stops.
class OnboardView::CompletionDelegate : public platform::AnimationDelegate {
public:
    CompletionDelegate(OnboardView* view, std::weak_ptr<bool> alive) : m_view(view), m_alive(std::move(alive)) {}
    void animationDidStop(const platform::KeyframeAnimation&, bool finished) override
    {
        // The token expires with the view, so the raw pointer is followed only while the view
        // exists.
        if (!m_alive.expired())
            m_view->animationDidStop(this, finished);
    }

private:
    OnboardView* m_view;
    std::weak_ptr<bool> m_alive;
};

OnboardView::OnboardView(QWidget* parent)
    : QWidget(parent)
    , m_viewLayer(std::make_shared<platform::SynchronizedLayer>(platform::HostClock::shared()))
{
    resize(kArtworkSize.toSize());
    // frameDidChange dereferences the root layer, so the hierarchy must be built before the first
    // resize event arrives.
    setupHierarchy();
    // About 60 ticks a second (1000 / 16 = 62.5). The timer stays idle until an animation is
    // added.
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
}

OnboardView::~OnboardView()
{
    // Completions still waiting are not called once the view is gone.
    m_alive.reset();
}

void OnboardView::setTimeSource(std::shared_ptr<const platform::TimeSource> source)
{
    // tick() compares end times with this layer's local time, so the check for running animations
    // follows the new source.
    m_viewLayer->setTimeSource(std::move(source));
}

void OnboardView::setupHierarchy()
{
    auto root = std::make_shared<platform::Layer>();
    root->setBounds(QRectF(QPointF(0, 0), kArtworkSize));
    // This position lasts until the first resize, when frameDidChange centres the root in the
    // widget.
    root->setPosition(QPointF(401.9, 236.2));
    // Clips what leaves the artwork: moved by 122.762, the lower edge of "stem_pome" goes from
    // about y 362 to 485, beyond the 472 high "frame".
    root->setMasksToBounds(true);
    m_viewLayer->setBounds(QRectF(QPointF(0, 0), kArtworkSize));
    // Anchoring at the corner keeps the origin in place when frameDidChange changes the bounds.
    m_viewLayer->setAnchorPoint(QPointF(0, 0));
    m_viewLayer->addSublayer(root);
    m_layersByName.insert(kScalingLayerName, root);

    for (const ArtworkLayer& artwork : kLayers) {
        const QString name = QString::fromLatin1(artwork.name);
        const QString image = name == QStringLiteral("animator 1") ? QStringLiteral("animator") : name;
        auto layer = std::make_shared<platform::Layer>();
        layer->setBounds(QRectF(QPointF(0, 0), artwork.size));
        layer->setAnchorPoint(artwork.anchorPoint);
        const QImage contents = ZLDImage::imageNamed(image);
        layer->setContents(contents);
        // Image pixels per artwork unit: an image 144 pixels wide for the 72 wide "stem_pome"
        // gives 2. A null image would give 0, so it takes 1 instead.
        layer->setContentsScale(contents.isNull() ? 1.0 : contents.width() / artwork.size.width());
        layer->setPosition(artwork.position);
        layer->setOpacity(artwork.opacity);
        root->addSublayer(layer);
        m_layersByName.insert(name, layer);
    }
}

void OnboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    frameDidChange();
}

void OnboardView::frameDidChange()
{
    // The smaller ratio keeps the proportions and fits the whole artwork. For an artwork of 800 by
    // 400, a widget of 1600 by 600 gives min(2, 1.5) = 1.5.
    const float scale = std::min(float(width() / kArtworkSize.width()), float(height() / kArtworkSize.height()));
    const auto root = m_layersByName.value(kScalingLayerName);
    QTransform transform;
    transform.scale(scale, scale);
    root->setTransform(transform);
    root->setPosition(QPointF(width() / 2.0, height() / 2.0));
    m_viewLayer->setBounds(QRectF(0, 0, width(), height()));
    update();
}

void OnboardView::addPomeDownAnimation()
{
    addPomeDownAnimationWithBeginTime(0, platform::FillMode::Both, false, nullptr);
}

void OnboardView::addPomeDownAnimationWithCompletion(Completion completion)
{
    addPomeDownAnimationWithBeginTime(0, platform::FillMode::Both, false, std::move(completion));
}

void OnboardView::addPomeDownAnimationAndRemoveOnCompletion(bool removedOnCompletion)
{
    addPomeDownAnimationAndRemoveOnCompletion(removedOnCompletion, nullptr);
}

void OnboardView::addPomeDownAnimationAndRemoveOnCompletion(bool removedOnCompletion, Completion completion)
{
    // Fill mode and removal go together: a removed animation leaves no fill behind, while a kept
    // one uses Both so that its last value goes on showing.
    addPomeDownAnimationWithBeginTime(0, removedOnCompletion ? platform::FillMode::Removed : platform::FillMode::Both,
                                      removedOnCompletion, std::move(completion));
}

void OnboardView::addPomeDownAnimationWithBeginTime(double beginTime, platform::FillMode fillMode, bool removedOnCompletion,
                                                    Completion completion)
{
    using Name = platform::TimingFunction::Name;
    // "stem_pome" covers its 122.762 in the first 0.4 of the 5 seconds, that is 2 seconds, then
    // holds. The "cover_mask" tracks stay at 0 throughout. A track takes one timing function per
    // interval, so three values need two.
    const std::vector<Track> tracks = {
        {"cover_mask", "pome down_TranslationX", "transform.translation.x", {0, 0}, {0, 1}, {timing(Name::Linear)}},
        {"cover_mask", "pome down_TranslationY", "transform.translation.y", {0, 0}, {0, 1}, {timing(Name::Linear)}},
        {"stem_pome", "pome down_TranslationY", "transform.translation.y", {0, 122.762, 122.762}, {0, 0.4, 1},
         {timing(Name::EaseInEaseOut), timing(Name::Linear)}},
    };
    addNamedAnimation(kPomeDown, kPomeDownDuration, tracks, beginTime, fillMode, removedOnCompletion, std::move(completion));
}

void OnboardView::addPomePopUpAnimation()
{
    addPomePopUpAnimationWithBeginTime(0, platform::FillMode::Both, false, nullptr);
}

void OnboardView::addPomePopUpAnimationWithCompletion(Completion completion)
{
    addPomePopUpAnimationWithBeginTime(0, platform::FillMode::Both, false, std::move(completion));
}

void OnboardView::addPomePopUpAnimationAndRemoveOnCompletion(bool removedOnCompletion)
{
    addPomePopUpAnimationAndRemoveOnCompletion(removedOnCompletion, nullptr);
}

void OnboardView::addPomePopUpAnimationAndRemoveOnCompletion(bool removedOnCompletion, Completion completion)
{
    addPomePopUpAnimationWithBeginTime(0, removedOnCompletion ? platform::FillMode::Removed : platform::FillMode::Both,
                                       removedOnCompletion, std::move(completion));
}

void OnboardView::addPomePopUpAnimationWithBeginTime(double beginTime, platform::FillMode fillMode,
                                                     bool removedOnCompletion, Completion completion)
{
    using Name = platform::TimingFunction::Name;
    // Starts at 122.762, where the down animation leaves "stem_pome", so playing one after the
    // other shows no jump. It ends at -0.238, a total travel of 123.
    const std::vector<Track> tracks = {
        {"stem_pome", "pome pop up_TranslationY", "transform.translation.y", {122.762, -0.238}, {0, 1}, {timing(Name::EaseOut)}},
    };
    addNamedAnimation(kPomePopUp, kPomePopUpDuration, tracks, beginTime, fillMode, removedOnCompletion, std::move(completion));
}

void OnboardView::addNamedAnimation(const QString& name, double duration, const std::vector<Track>& tracks, double beginTime,
                                    platform::FillMode fillMode, bool removedOnCompletion, Completion completion)
{
    if (completion) {
        // A placeholder that changes nothing visible; its end is what the completion waits for.
        platform::KeyframeAnimation placeholder(QStringLiteral("not.a.real.key"));
        placeholder.setDuration(duration);
        auto delegate = std::make_shared<CompletionDelegate>(this, m_alive);
        placeholder.setDelegate(delegate);
        m_viewLayer->addAnimation(placeholder, name);
        // The delegate's address is the key animationDidStop looks up, which keeps the completions
        // of separate calls apart.
        m_completionBlocksByAnimation[delegate.get()] = std::move(completion);
    }
    for (const Track& track : tracks) {
        platform::KeyframeAnimation animation(track.keyPath);
        std::vector<platform::AnimationValue> values(track.values.begin(), track.values.end());
        animation.setValues(std::move(values));
        animation.setKeyTimes(track.keyTimes);
        animation.setTimingFunctions(track.timingFunctions);
        animation.setDuration(duration);
        animation.setBeginTime(beginTime);
        animation.setFillMode(fillMode);
        animation.setRemovedOnCompletion(removedOnCompletion);
        // A track that names an unknown layer is skipped.
        if (const auto layer = m_layersByName.value(track.layer))
            layer->addAnimation(animation, track.key);
    }
    startTicking();
}

void OnboardView::removePomeDownAnimation()
{
    m_viewLayer->removeAnimation(kPomeDown);
    // These keys must match the track keys given when the animation was added, or a track would
    // stay on its layer. Both layers come from kLayers, so the lookups are not checked for null.
    m_layersByName.value(QStringLiteral("cover_mask"))->removeAnimation(QStringLiteral("pome down_TranslationX"));
    m_layersByName.value(QStringLiteral("cover_mask"))->removeAnimation(QStringLiteral("pome down_TranslationY"));
    m_layersByName.value(QStringLiteral("stem_pome"))->removeAnimation(QStringLiteral("pome down_TranslationY"));
    update();
}

void OnboardView::removePomePopUpAnimation()
{
    m_viewLayer->removeAnimation(kPomePopUp);
    m_layersByName.value(QStringLiteral("stem_pome"))->removeAnimation(QStringLiteral("pome pop up_TranslationY"));
    update();
}

void OnboardView::removeAllAnimations()
{
    for (const auto& layer : std::as_const(m_layersByName))
        layer->removeAllAnimations();
    // The view layer is not in m_layersByName, so the loop above misses its placeholders; they are
    // removed by name.
    m_viewLayer->removeAnimation(kPomeDown);
    m_viewLayer->removeAnimation(kPomePopUp);
    update();
}

void OnboardView::animationDidStop(const CompletionDelegate* delegate, bool finished)
{
    const auto entry = m_completionBlocksByAnimation.find(delegate);
    if (entry == m_completionBlocksByAnimation.end())
        return;
    // The entry is taken out before the call because a completion may add another animation, which
    // changes the map. A second stop from the same delegate then finds nothing and returns.
    const Completion completion = std::move(entry->second);
    m_completionBlocksByAnimation.erase(entry);
    if (completion)
        completion(finished);
}

void OnboardView::startTicking()
{
    if (!m_ticker.isActive())
        m_ticker.start();
    // Asks for a paint now instead of waiting for the first tick.
    update();
}

void OnboardView::tick()
{
    // Comes before the check below, so animations added by a completion that runs here still count
    // as running.
    m_viewLayer->processFinishedAnimations(); // the whole tree
    update();
    // Keep ticking while a completion waits or any layer still animates toward its end.
    const double now = m_viewLayer->localTime();
    bool running = !m_completionBlocksByAnimation.empty();
    for (const auto& layer : std::as_const(m_layersByName)) {
        // The check knows just these track keys; an animation under a new key must be listed here,
        // or the timer can stop before it ends.
        for (const QString& key : {QStringLiteral("pome down_TranslationY"), QStringLiteral("pome down_TranslationX"),
                                  QStringLiteral("pome pop up_TranslationY")}) {
            // Presence alone is not enough, since an animation kept after its end would hold the
            // timer forever. One that begins at 100 and lasts 5 counts until 105.
            if (const auto animation = layer->animationForKey(key))
                running = running || animation->beginTime() + animation->activeDuration() > now;
        }
    }
    // startTicking starts the timer again with the next animation.
    if (!running)
        m_ticker.stop();
}

void OnboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The root's transform scales the images to the widget, so they are drawn with smooth
    // filtering.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_viewLayer->render(painter);
}
