#include "app/output_path.h"

#include <climits>
#include <filesystem>

namespace {
// Byte position of needle in text, or -1.
long long PositionOf(const std::string& text, const std::string& needle)
{
    const size_t pos = text.find(needle);
    return pos == std::string::npos ? -1 : static_cast<long long>(pos);
}
} // namespace

std::string NameBeforeParen(const std::string& entryText)
{
    const size_t paren = entryText.find('(');
    return paren == std::string::npos ? std::string() : entryText.substr(0, paren);
}

std::string ContainerExtension(const std::string& containerText)
{
    long long end = PositionOf(containerText, ",");
    if (end < 0)
        end = PositionOf(containerText, "格");
    const long long paren = PositionOf(containerText, "(");
    const long long start = paren + 1;
    const long long length = end - paren - 1;
    if (length <= 0 || start >= static_cast<long long>(containerText.size()))
        return {};
    return containerText.substr(static_cast<size_t>(start), static_cast<size_t>(length));
}

std::string OutputStem(const std::string& inputPath)
{
    const size_t slash = inputPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = inputPath.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        return inputPath;
    return inputPath.substr(0, dot);
}

std::string OutputPath(const std::string& inputPath, int counter, const std::string& containerText)
{
    return OutputStem(inputPath) + "_new_" + std::to_string(counter) + "." + ContainerExtension(containerText);
}

int FirstFreeCounter(const std::string& inputPath, int counter, const std::string& containerText,
                     const std::function<bool(const std::string& path)>& exists)
{
    for (int n = counter;; ++n) {
        if (!exists(OutputPath(inputPath, n, containerText)))
            return n;
        if (n == INT_MAX)
            return counter;
    }
}

bool PathIsTaken(const std::string& path)
{
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(path, ec).type();
    // An error (a folder we may not look into) says nothing: opening the
    // file will tell.
    return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}
