#pragma once

#include <QUrl>

namespace HalbernLinks {

// Opens a web page or a mail address with the desktop's handler. Only http,
// https and mailto are opened: a configured or clicked address never starts
// a program or opens a local file. False when refused or not opened.
bool open(const QUrl& url);
bool isOpenable(const QUrl& url);

} // namespace HalbernLinks
