// The decision document: the one tab-separated text through which decisions
// reach Lightroom Classic. It names every photo of the project by its
// absolute path, its size and modification time as the disk reports them
// now, with its decision and the flag and rating the plug-in is to set.
// Lightroom Classic usually runs on another computer that reaches the photos
// by another path, so the PROJECT line also names the project folder (its
// fourth field, escaped) and every PHOTO line ends in the photo's path
// relative to it (an eighth field, escaped, "/" between folders): the
// plug-in maps the folder to its own view once and finds each photo by its
// relative path. That form is the document's version 2 (the first line says
// so); version 1, without the folder and the relative paths, is the form of
// earlier releases, which the plug-in still reads. Built whole in memory or
// not at all; reads only its arguments and the photos'
// attributes and writes nothing. No state: any thread (callers run it off the
// main thread).
#pragma once

#include "lightroom/LightroomLinkSettings.h"
#include "model/ProjectRecord.h"
#include "platform/FileSystem.h"
#include "storage/files/DestinationRefusals.h"

#include <functional>
#include <string>
#include <string_view>

namespace selvarin::lightroom::LightroomLinkExport {

// The shared check of a local place (refuses synced places).
using selvarin::LightroomLinkExport::validateLocalDestination;

inline constexpr const char* kDocumentTag = "SELVARIN_LIGHTROOM";
// The version of the form this application writes.
inline constexpr const char* kDocumentVersion = "2";

// `text` escaped byte by byte: every UTF-8 byte but ASCII letters, digits,
// "-", ".", "_" and "~" becomes "%" and two upper-case hexadecimal digits.
std::string field(std::string_view text);

// The document of `project` with `settings`, as UTF-8 bytes: the header lines,
// one PHOTO line per asset in the record's order and the END line, each
// ending in LF. `cancelled` is asked once per photo, before its path is
// resolved. Reads one attribute set per photo through `files`.
// Throws, at the first failing photo: LightroomLinkFailure::invalidSettings
// (before anything else), platform::CancellationError, the refusals of
// SafeProjectPath::resolve, LightroomLinkFailure::unsafeDestination (a photo
// in a synced place), PosixError (attributes unreadable, as for a deleted
// file) and LightroomLinkFailure::invalidPhoto (not a regular file, or a file
// a former asset already named).
std::string document(platform::FileSystem& files, const ProjectRecord& project, const LightroomLinkSettings& settings,
                     const std::function<bool()>& cancelled = {});

}  // namespace selvarin::lightroom::LightroomLinkExport
