#pragma once
// A local path as the text of its file URL ("file:///tmp/a%20b.gif"), the form in which
// messages name files.
#include <QString>

QString qf_fileURLText(const QString& path);
