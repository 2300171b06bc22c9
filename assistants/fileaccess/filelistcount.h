#pragma once

#include <QtGlobal>

// The most entries the file list reads from a camera. The list is read entry by entry on the
// window's thread, so the count the camera reports must not decide alone how long that takes.
constexpr int kMaxListedFiles = 65536;

// How many entries to list for the "FilenameCount" the camera reports: none for a negative
// count, no more than the camera's "FilenameIndex" can select (`selectable`), and at most
// kMaxListedFiles.
int listedFileCount(qint64 reported, qint64 selectable = kMaxListedFiles);
