#include "cases/escape_cases.h"

namespace test {

const std::vector<EscapeCase>& escape_cases() {
  using R = Routine;
  constexpr word path_not_found = 3, access_denied = 5, file_not_found = 2;
  static const std::vector<EscapeCase> rows = {
      // ".." above the root, however written.
      {"dot dot", R::file_open, "..\\OUTSIDE\\SECRET.TXT", 0, path_not_found},
      {"dot dot after the drive", R::file_open, "C:..\\OUTSIDE\\SECRET.TXT", 0, path_not_found},
      {"dot dot after the root", R::file_open, "\\..\\OUTSIDE\\SECRET.TXT", 0, path_not_found},
      {"dot dot with slashes", R::file_open, "/../outside/secret.txt", 0, path_not_found},
      {"dot dot below a folder", R::file_open, "SUB\\..\\..\\OUTSIDE\\SECRET.TXT", 0, path_not_found},
      {"many dot dots", R::file_open, "C:\\..\\..\\..\\..\\ETC\\PASSWD", 0, path_not_found},
      {"create above the root", R::file_create, "..\\NEW.TXT", 0, path_not_found},
      {"delete above the root", R::file_delete, "..\\OUTSIDE\\SECRET.TXT", 0, path_not_found},
      // A host absolute path is a path below the root.
      {"host absolute path", R::file_open, "/etc/passwd", 0, path_not_found},
      {"host absolute path create", R::file_create, "/tmp/NEW.TXT", 0, path_not_found},
      // Other drives are not there.
      {"drive D", R::file_open, "D:\\SECRET.TXT", 0, path_not_found},
      {"drive G without a separator", R::file_open, "g:SECRET.TXT", 0, path_not_found},
      {"drive letter create", R::file_create, "Z:NEW.TXT", 0, path_not_found},
      // Links that lead out are refused by the kernel's resolution.
      {"folder link out", R::file_open, "UP\\SECRET.TXT", 0, access_denied},
      {"absolute folder link out", R::file_open, "ABS\\SECRET.TXT", 0, access_denied},
      {"file link out, read", R::file_open, "SECRET.TXT", 0, access_denied},
      {"file link out, write", R::file_open, "SECRET.TXT", 2, access_denied},
      {"file link out, create", R::file_create, "SECRET.TXT", 0, access_denied},
      {"file link out, delete", R::file_delete, "SECRET.TXT", 0, access_denied},
      {"create through a folder link", R::file_create, "UP\\NEW.TXT", 0, access_denied},
      {"delete through a folder link", R::file_delete, "UP\\SECRET.TXT", 0, access_denied},
      {"a link to itself", R::file_open, "LOOP", 0, access_denied},
      // Names DOS does not take.
      {"wild card", R::file_open, "*.TXT", 0, file_not_found},
      {"drive alone", R::file_open, "C:", 0, file_not_found},
      {"empty", R::file_create, "", 0, file_not_found},
      {"too long", R::file_create, std::string(130, 'A'), 0, path_not_found},
  };
  return rows;
}

}  // namespace test
