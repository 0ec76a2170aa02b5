#pragma once
// The bits of the teacher's pages that are not about any one page: escaping (every text that
// reaches a page goes through Escape), the page frame with its stylesheet, forms that carry
// the CSRF token, and CSV cells.
#include <string>
#include <string_view>

namespace qor::server {

class Html {
 public:
  // & < > " ' as character references.
  static std::string Escape(std::string_view text);
  // A whole page: title, the navigation (with the log-out form) when `csrf` is not empty, the
  // body; a page that refreshes by itself every `refreshSeconds` when that is above 0.
  static std::string Page(std::string_view title, const std::string& body, std::string_view csrf,
                          int refreshSeconds = 0);
  // A form that POSTs to `action` with the CSRF token and one submit button.
  static std::string ButtonForm(std::string_view action, std::string_view csrf, std::string_view label,
                                std::string_view buttonClass = "");
  static std::string CsrfField(std::string_view csrf);
  // A CSV cell: quoted when needed; a text that a spreadsheet would take as a formula
  // (starting with = + - @ or a tab) gets a leading apostrophe.
  static std::string CsvCell(std::string_view text);
  static const char* StyleSheet();
};

}  // namespace qor::server
