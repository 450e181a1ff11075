#pragma once
#include <ctime>
#include <string>
#include <utility>
#include <vector>

// The file-level tags of a converted file, in the order they are set:
// title (the output file's own name), author, copyright, date (UTC), comment
// and encoder.
std::vector<std::pair<std::string, std::string>> OutputTags(const std::string& outputPath, std::time_t now);
