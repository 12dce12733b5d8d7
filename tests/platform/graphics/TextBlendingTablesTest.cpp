// The gamma table Qt blends anti-aliased glyphs of CFF fonts with is made once, on the main thread
// at start-up (the test programs' main prepares it as the application's does): threads that draw
// their first such text at the same moment build none of their own, which Qt would store without a
// lock, losing all but one.
#include "platform/graphics/TextBlendingTables.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <gtest/gtest.h>
#include <atomic>
#include <dlfcn.h>
#include <execinfo.h>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (GCC ships no header declaring them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                                         void (*onRelease)(const volatile void*));
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)

// Counts the allocations made inside Qt's table constructor on threads other than the main one
// while armed: the allocator's hook looks at the caller's frames.
std::atomic<bool> g_armed{false};
std::atomic<int> g_tablesBuiltOffMain{0};
void* g_tableConstructor = nullptr;
std::thread::id g_mainThread;
thread_local bool t_inHook = false;

void onAllocation(const volatile void*, size_t size)
{
    // The table holds thousands of entries: smaller blocks are not looked at (unwinding is slow).
    if (size < 4096 || !g_armed.load() || t_inHook || std::this_thread::get_id() == g_mainThread)
        return;
    t_inHook = true;
    void* frames[12];
    const int count = backtrace(frames, 12);
    for (int i = 0; i < count; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0 && info.dli_saddr && info.dli_saddr == g_tableConstructor) {
            ++g_tablesBuiltOffMain;
            break;
        }
    }
    t_inHook = false;
}

void onRelease(const volatile void*) {}

#endif

// A line as the ticker texts hold: Latin, Cyrillic, CJK (a CFF font here) and colour emoji.
QImage drawnLine(const QFont& font)
{
    QImage image(320, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(20, 30, 160));
    painter.setFont(font);
    painter.drawText(QPointF(4.0, 28.0), QString::fromUtf8("Breaking \xE6\x96\xB0\xE9\x97\xBB \xD0\xBC\xD0\xB8\xD1\x80 \xF0\x9F\x8E\x89 news"));
    return image;
}

} // namespace

TEST(TextBlendingTables, ThreadsDrawingTheirFirstTextAtOnceBuildNoGammaTableAndDrawAsTheMainThread)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "watches allocations through the address sanitizer's hooks";
#else
    g_tableConstructor = dlsym(RTLD_DEFAULT, "_ZN12QColorTrcLut6createEv");
    ASSERT_NE(g_tableConstructor, nullptr);
    g_mainThread = std::this_thread::get_id();
    void* warm[4];
    backtrace(warm, 4); // loads the unwinder before the hook may need it
    ASSERT_NE(__sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease), 0); // stays, disarmed, until exit

    // Fonts of both outline formats: Nimbus Sans is CFF, DejaVu Sans TrueType; the CJK words fall
    // back to a CFF font with either.
    const std::vector<QFont> fonts = {QFont(QStringLiteral("Nimbus Sans"), 15), QFont(QStringLiteral("DejaVu Sans"), 15)};
    constexpr int kThreads = 8;
    std::vector<QImage> drawn(kThreads);
    std::atomic<int> ready{0};
    g_armed = true;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            drawn[std::size_t(i)] = drawnLine(fonts[std::size_t(i) % fonts.size()]);
        });
    for (std::thread& thread : threads)
        thread.join();
    g_armed = false;

    EXPECT_EQ(g_tablesBuiltOffMain.load(), 0);
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[std::size_t(i)], drawnLine(fonts[std::size_t(i) % fonts.size()]));
    }
#endif
}
