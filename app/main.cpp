// The zaltro executable: a widgets application.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zaltro"));
    QMainWindow window;
    window.show();
    return QApplication::exec();
}
