// Fresh temporary folders for fixtures, removed on destruction by a walk that holds one
// descriptor at a time, so trees deeper than PATH_MAX or than the descriptor limit go too.
#pragma once

#include <string>
#include <string_view>

namespace tessu::test {

class TempDir {
 public:
  TempDir();  // mkdtemp under $TMPDIR or /tmp, mode 0755 so uid 65534 can enter it
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

  // Small fixture builders; each aborts the test (ADD_FAILURE + throw) on failure.
  std::string write_file(std::string_view rel, std::string_view content, int mode = 0644) const;
  std::string make_dir(std::string_view rel, int mode = 0755) const;
  std::string make_symlink(std::string_view rel, std::string_view target) const;

 private:
  std::string path_;
};

// Removes a tree without recursion on the stack and with one open descriptor at a time;
// clears immutable/append-only flags it meets. Returns false when something remained.
bool remove_tree(const std::string &path);

// Runs a shell command line (for fixtures: setfacl, setcap, chattr, localedef); returns its
// exit status.
int shell(const std::string &command);

// Builds the locale NAME (for example "de_DE.UTF-8" from de_DE and UTF-8) once per process into
// a shared temporary folder and returns that folder for LOCPATH, or "" when localedef fails.
std::string make_locale(const std::string &input, const std::string &charmap,
                        const std::string &name);

}  // namespace tessu::test
