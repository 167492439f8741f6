#include "output_name.h"

#include <string_view>
#include <vector>

#include "system.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Lexical cleaning: repeated separators collapse, "." elements go, ".."
// removes the element before it, no trailing separator; "." for nothing.
// The root stays, its separators written "/".
std::string cleanPath(std::string_view path) {
  const size_t rootLength = pathRootLength(path);
  // Above "/" or "C:\" there is nothing; "C:" is a directory of drive C.
  const bool rooted = rootLength > 0 && isSeparator(path[rootLength - 1]);
  std::string root(path.substr(0, rootLength));
  for (char& c : root) c = isSeparator(c) ? '/' : c;
  std::vector<std::string_view> elements;
  size_t i = rootLength;
  while (i < path.size()) {
    while (i < path.size() && isSeparator(path[i])) i++;
    size_t start = i;
    while (i < path.size() && !isSeparator(path[i])) i++;
    std::string_view element = path.substr(start, i - start);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
      continue;
    }
    elements.push_back(element);
  }
  std::string result = root;
  for (size_t k = 0; k < elements.size(); k++) {
    if (k) result += '/';
    result += elements[k];
  }
  return result.empty() ? "." : result;
}

// "" without -targetdir, else the cleaned directory and one separator.
std::string targetPrefix(const std::string& targetDir) {
  if (targetDir.empty()) return "";
  std::string dir = cleanPath(targetDir);
  if (pathRootLength(dir) != dir.size()) dir += '/';
  return dir;
}

}  // namespace

std::string destinationFilename(const std::string& sourceFilename, const OutputNaming& naming) {
  const std::string prefix = targetPrefix(naming.targetDir);
  if (!naming.out.empty()) return prefix + naming.out;

  std::string name = sourceFilename;
  for (size_t i = name.size(); i > 0; i--) {
    char c = name[i - 1];
    if (isSeparator(c)) break;
    if (c == '.') {
      name.erase(i - 1);
      break;
    }
  }
  name += naming.extension;
  size_t lastSeparator = name.find_last_of("/\\");
  if (lastSeparator != std::string::npos) {
    name.erase(0, lastSeparator + 1);
  } else {
    name.erase(0, pathRootLength(name));  // "C:a.png"
  }
  return prefix + name;
}
