#pragma once
// The welcome window: the animated artwork, the version, the recently opened documents with their
// thumbnails, the sample projects and videos, a button for a new project and the "show at launch"
// check box. Opening a recent document or creating a new one hides the window.
#include "app/shell/OnboardDocumentActions.h"
#include "app/ui/controls/ExtendedTableView.h"
#include "app/ui/support/ZLDAlerts.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QVariantMap>
#include <QWidget>

class OnboardView;

class OnboardWindowController : public QWidget, public ExtendedTableViewDelegate {
    Q_OBJECT
public:
    explicit OnboardWindowController(OnboardDocumentActions actions, QWidget* parent = nullptr);

    static constexpr int kRowHeight = 60;
    // Column identifiers of the samples table; the video column comes first.
    static const QString SampleVideoColumnIdentifier;
    static const QString SampleProjectColumnIdentifier;

    ExtendedTableView* recentsTableView() const { return m_recentsTableView; }
    ExtendedTableView* samplesTableView() const { return m_samplesTableView; }
    QCheckBox* showAtLaunchButton() const { return m_showAtLaunchButton; }
    const QList<QVariantMap>& samplesPlist() const { return m_samplesPlist; }
    OnboardView* onboardView() const { return m_onboardView; }
    QLabel* versionLabel() const { return m_versionLabel; }
    // Shown in place of the recents table while it has no row.
    QLabel* recentsPlaceholder() const { return m_recentsPlaceholder; }

    void setAlertPresenter(ZLDAlertAnswerer presenter) { m_alertPresenter = std::move(presenter); }

    // Shows the window and brings it to the front.
    void showWindow();
    // Reads the lists afresh and starts the artwork's drop.
    void windowDidLoad();

    void createNewProject();
    void toggleShowAtLaunch();
    void zaltroPressed();
    void didDoubleClickRecentRow(int row);
    void tableViewDidClickRowColumn(ExtendedTableView* tableView, int row, int column) override;

    // The thumbnail of a recent document package: "QuickLook/Thumbnail@2x.jpg", else
    // "QuickLook/Preview_Thumbnail@2x.jpg", else none.
    static QImage thumbnailForDocument(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadRecents();
    void reloadSamples();
    void openSampleAddress(const QString& address);
    // The desktop has no handler for the movie at `path`: an alert names it.
    void tellMovieCannotBeOpened(const QString& path);
    // Through the actions' opener, else the desktop's; `failed` runs when it fails.
    void openURL(const QUrl& url, std::function<void()> failed);
    void orderOut() { hide(); }
    void centreArtworkAxis();

    OnboardDocumentActions m_actions;
    ExtendedTableView* m_recentsTableView;
    ExtendedTableView* m_samplesTableView;
    QCheckBox* m_showAtLaunchButton;
    QList<QVariantMap> m_samplesPlist;
    QStringList m_recentDocumentURLs;
    OnboardView* m_onboardView;
    QWidget* m_artworkFrame = nullptr;
    QLabel* m_versionLabel;
    QLabel* m_recentsPlaceholder;
    ZLDAlertAnswerer m_alertPresenter;
};
