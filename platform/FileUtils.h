#pragma once
// File-system helpers: tests, ages, atomic writes, the program's own path.
#include <optional>
#include <string>
#include <string_view>
#include "platform/StringList.h"
#include "platform/SysUtils.h" // EInOutError

bool FileExists(const std::string& Path);       // a regular file (or a link to one)
bool DirectoryExists(const std::string& Path);
bool ForceDirectories(const std::string& Path);  // false when it cannot be made
bool DeleteFile(const std::string& Path);        // false when it could not be removed

// Age of the file's last write in days (with fractions), now minus file time in local time,
// the file time taken to two seconds; empty when the file does not exist. A file dated in the
// future gives a negative age.
std::optional<double> FileAgeDays(const std::string& Path);

// Whole file as bytes; throws EInOutError naming the file when it cannot be read.
std::string ReadFileBytes(const std::string& Path);
// The same into Text, reusing its storage for a caller that reads many files.
void ReadFileInto(const std::string& Path, std::string& Text);
TStringList LoadLinesFromFile(const std::string& Path);

// What a write does with a symbolic link at its path: Follow writes the file that the link names
// (a link the user set up), Replace puts a regular file in the link's place and leaves the file
// it named alone (a file that is the program's own, in a folder others may write).
enum class TLinkPolicy { Follow, Replace };

// Replaces the file as a whole through a temporary file "<name>.tmp-XXXXXX" in the same folder
// and a rename, so a failed write leaves the old file as it was. The old file's permissions are
// kept; a new file, or one put in place of a link, gets 0666 under the file mask. Temporaries of
// that form beside the file that are more than a minute old, left by a write that was cut short,
// are removed first. Throws EInOutError naming the file on failure.
void WriteFileAtomic(const std::string& Path, std::string_view Data,
                     TLinkPolicy Links = TLinkPolicy::Follow);
void SaveLinesToFile(const std::string& Path, const TStringList& Lines); // CR LF after every line

// Full path of the running program file (/proc/self/exe).
std::string ProgramFilePath();
// The folder part of a path with its trailing delimiter ("/a/b/c" -> "/a/b/", "/c" -> "/").
std::string ExtractFilePath(const std::string& Path);
