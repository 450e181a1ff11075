#pragma once
// Naming of converted files: next to the input, "<stem>_new_<n>.<ext>".
#include <functional>
#include <string>

// The text before the first "(" of a list entry (a muxer or encoder name);
// empty when the text has no "(".
std::string NameBeforeParen(const std::string& entryText);

// The output extension of a container entry such as "mpegts(ts,m2t,m2ts格式文件)":
// from after the first "(" up to the first "," or, without one, the first "格".
std::string ContainerExtension(const std::string& containerText);

// The input path without its extension. Only the file name's last "." counts;
// a name's leading "." (a hidden file) is not an extension.
std::string OutputStem(const std::string& inputPath);

// inputPath's stem + "_new_<counter>." + the container's extension.
std::string OutputPath(const std::string& inputPath, int counter, const std::string& containerText);

// The first counter from counter on whose output path does not exist, so
// that no file the user did not name is overwritten. Returns counter itself
// when every number up to the largest int is taken.
int FirstFreeCounter(const std::string& inputPath, int counter, const std::string& containerText,
                     const std::function<bool(const std::string& path)>& exists);

// True when something (a file, folder or link, dangling or not) is at path.
bool PathIsTaken(const std::string& path);
