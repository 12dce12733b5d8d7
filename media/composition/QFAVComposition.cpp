/*
 * Builds compositions over a looped blank video and derives their frame size and a text
 * description from the fields. The factory sets the fields through the public setters and takes
 * its asset from qf_blankVideoAssetWithDuration(), which answers a failure with an empty asset.
 * The frame size is worked out anew on each call, so it follows later changes to the overlay or
 * asset.
 */
#include "media/composition/QFAVComposition.h"

#include "media/composition/QFAssetHelpers.h"
#include "media/composition/QFNumberText.h"
#include "platform/layers/Layer.h"

#include <QStringList>
#include <cmath>

namespace {

// Rounded half away from zero, then made even; 0 for a value that cannot be counted exactly. A
// side greater than 0 never comes out as 0 (which has no picture to draw): it is at least 2, the
// smallest side a movie's pictures can have.
double evenWholeNumber(double value)
{
    // Above this limit a double can no longer hold each whole number, so the odd or even test
    // below would mean nothing.
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || std::fabs(rounded) > exactLimit)
        return 0.0;
    // The remainder of a negative odd number is -1, hence the test against 0 and not 1: 2.5 rounds
    // to 3 and gives 2, while -3 gives -4.
    const double even = std::fmod(rounded, 2.0) != 0.0 ? rounded - 1.0 : rounded;
    // Both 0.4 (rounded to 0) and 1 (made even as 0) end up as 2 here.
    return even == 0.0 && value > 0.0 ? 2.0 : even;
}

QString sizeText(const QSizeF& size)
{
    return QStringLiteral("(%1, %2)").arg(qf_numberText(size.width()), qf_numberText(size.height()));
}

} // namespace

QFAVComposition::QFAVComposition() = default;

QFAVComposition::~QFAVComposition() = default;

std::shared_ptr<QFAVComposition> QFAVComposition::compositionWith(std::shared_ptr<platform::Layer> animatedLayer,
                                                                  double durationInSeconds)
{
    auto composition = std::make_shared<QFAVComposition>();
    composition->setAudioMix(nullptr);
    composition->setAnimatedOverlay(std::move(animatedLayer));
    composition->setCmDuration(platform::MediaTime::fromSeconds(durationInSeconds, 1000));
    // Reads the duration back from the composition, so it must come after setCmDuration(); asset
    // and composition then work from the same value at the same timescale.
    composition->setAsset(qf_blankVideoAssetWithDuration(composition->cmDuration()));
    return composition;
}

QSizeF QFAVComposition::frameSize() const
{
    // An overlay takes precedence even when its bounds are empty: the result is then 0 by 0,
    // without a look at the asset.
    QSizeF size(0, 0);
    if (m_animatedOverlay)
        size = m_animatedOverlay->bounds().size();
    else if (m_asset)
        size = qf_videoSize(*m_asset);
    return QSizeF(evenWholeNumber(size.width()), evenWholeNumber(size.height()));
}

std::shared_ptr<platform::TrackedAsset> QFAVComposition::createBlankVideoAsset() const
{
    return qf_blankVideoAssetWithDuration(m_cmDuration);
}

QString QFAVComposition::debugDescription() const
{
    QStringList lines;
    lines << QStringLiteral("* * * QFAVComposition * * *");
    lines << (m_animatedOverlay ? QStringLiteral("animatedOverlay: size:") + sizeText(m_animatedOverlay->bounds().size())
                                : QStringLiteral("animatedOverlay: nil"));
    lines << (m_asset ? QStringLiteral("asset: size:%1 duration:%2(seconds)")
                            .arg(sizeText(qf_videoSize(*m_asset)), qf_numberText(m_asset->duration().seconds()))
                      : QStringLiteral("asset: nil"));
    lines << (m_audioMix ? QStringLiteral("audioMix: present") : QStringLiteral("audioMix: nil"));
    lines << QStringLiteral("cmDuration: %1(seconds)").arg(qf_numberText(m_cmDuration.seconds()));
    // Unlike the raw sizes above, this one is rounded: an overlay 1081 wide shows 1081 there and
    // 1080 here.
    lines << QStringLiteral("frameSize (derived):") + sizeText(frameSize());
    return lines.join(QLatin1Char('\n'));
}
