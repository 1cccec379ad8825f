// Names of downloaded files: what a page suggests, made safe to use, and
// what the name says about the file.
#pragma once

#include <string>

#include "platform/file_dialog.h"

// The page's suggested name as a plain file name: only the part after the
// last "/" or "\", without control characters (C0, DEL, C1) or bidirectional
// formatting marks, invalid UTF-8, leading dots and blanks, or trailing
// blanks. Empty when nothing usable is left ("..", "/", "\n").
std::string ReduceToFileName(const std::string& suggested);

// An upgrade package is a name holding ".exe" anywhere (case matters, so
// "update.exe.zip" is one and "SETUP.EXE" is not), or a Debian package.
bool IsPackageName(const std::string& name);
// A Debian package: a name ending in ".deb" (not ".DEB", not "x.deb.txt").
bool IsDebianPackageName(const std::string& name);

// From the last "." to the end; the whole name when it has no ".".
std::string FileExtension(const std::string& name);

// The save dialog's filter: "Microsft Excel 工作表(*.xls)" for names
// holding ".xl", else "(*<extension>)" matching "*<extension>".
platform::FileFilter SaveDialogFilter(const std::string& name);

// The n-th other name for a file whose name is taken: "setup.exe" ->
// "setup (1).exe", "data" -> "data (2)".
std::string NumberedName(const std::string& name, int n);

// name cut to at most max_bytes, keeping its extension (FileExtension) and
// whole UTF-8 characters; empty when even the extension does not fit.
std::string ShortenedName(const std::string& name, size_t max_bytes);

// The text with control bytes written as \xNN, for a log line.
std::string PrintableForLog(const std::string& text);
