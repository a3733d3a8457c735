// The one place where file names cross between the system's bytes and Qt's text.
//
// Linux file names are bytes, usually but not always UTF-8. QFile::decodeName turns bytes that are not
// UTF-8 into U+FFFD, so a name read that way can no longer be opened. These helpers decode UTF-8 and keep
// every byte that is not part of valid UTF-8 as the lone surrogate U+DC80 + byte, which the way back turns
// into the same byte again: FromNativePath then ToNativePath gives back the exact bytes. Every path handed
// from a widget to the core goes through ToNativePath; every name read from the system and shown in a
// widget comes through FromNativePath. For valid UTF-8 both agree with QFile::encodeName/decodeName.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace quillock {

QString FromNativePath(std::string_view nativePath);
std::string ToNativePath(const QString& path);

} // namespace quillock
