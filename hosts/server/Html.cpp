/*
 * Builds HTML and CSV texts as strings and keeps no state. Page is the frame: it adds the head and
 * the navigation around a body, and takes its log-out button from ButtonForm, which in turn takes
 * the hidden token from CsrfField. Titles, actions, labels and tokens pass through Escape on the
 * way. The body does not, so whoever builds it must escape the texts inside it.
 */
#include "Html.h"

namespace qor::server {

std::string Html::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  // A single pass, so the & of an inserted reference is not escaped again: "R&B" becomes
  // "R&amp;B". A second call on that result would give "R&amp;amp;B", so a text must be escaped
  // exactly once.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Bytes of UTF-8 letters end up here and stay as they are, since none of the five characters
      // can occur inside a multi-byte letter.
      default: out += c;
    }
  }
  return out;
}

std::string Html::CsrfField(std::string_view csrf) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(csrf) + "\">";
}

// The class "inline" matches the form.inline rule of StyleSheet, which lets several buttons stand
// in one row. An empty `buttonClass` leaves the attribute out.
std::string Html::ButtonForm(std::string_view action, std::string_view csrf, std::string_view label,
                             std::string_view buttonClass) {
  return "<form method=\"post\" action=\"" + Escape(action) + "\" class=\"inline\">" + CsrfField(csrf) +
         "<button type=\"submit\"" + (buttonClass.empty() ? "" : " class=\"" + Escape(buttonClass) + "\"") + ">" +
         Escape(label) + "</button></form>";
}

std::string Html::Page(std::string_view title, const std::string& body, std::string_view csrf, int refreshSeconds) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"da\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  // Zero or a negative number leaves the tag out, and the page then stays as it was loaded.
  if (refreshSeconds > 0) page += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refreshSeconds) + "\">";
  page += "<title>" + Escape(title) + " · Qorvana</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body>";
  page += "<header><a class=\"brand\" href=\"/klasser\">Qorvana</a>";
  // The log-out form needs the token, so a page without one shows only the brand link in its
  // header.
  if (!csrf.empty())
    page += "<nav><a href=\"/klasser\">Klasser</a><a href=\"/quiz\">Quiz</a><a href=\"/adgangskode\">Adgangskode</a>" +
            ButtonForm("/logud", csrf, "Log ud", "quiet") + "</nav>";
  page += "</header><main>" + body + "</main></body></html>\n";
  return page;
}

std::string Html::CsvCell(std::string_view text) {
  std::string cell(text);
  // This comes before the quoting, so that the apostrophe lands inside the quotes: =A;B becomes
  // "'=A;B". A text such as -5 gets the apostrophe too.
  if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t'))
    cell.insert(0, "'");
  // Semicolon and comma both count as separators, so a cell stays whole whichever of the two the
  // row is joined with.
  if (cell.find_first_of(";,\"\n\r") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    // A quote inside a quoted cell is written twice: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

const char* Html::StyleSheet() {
  // The raw string has the delimiter css, so quotes and brackets in the rules do not end it. The
  // names brand, inline and quiet are also written by Page and ButtonForm and have to change
  // together with them.
  return R"css(:root{--ink:#1d2733;--soft:#5b6776;--line:#d9dee5;--bg:#f5f7fa;--accent:#0b6e4f;--warn:#a4262c}
*{box-sizing:border-box}
body{margin:0;font:17px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:var(--ink);background:var(--bg)}
header{display:flex;flex-wrap:wrap;align-items:center;justify-content:space-between;gap:.5rem;padding:.7rem 1.2rem;background:var(--accent);color:#fff}
header a{color:#fff;text-decoration:none}
.brand{font-weight:700;font-size:1.25rem}
nav{display:flex;align-items:center;gap:1rem}
nav button{margin:0}
main{max-width:60rem;margin:0 auto;padding:1.2rem}
h1{font-size:1.6rem;margin:.2rem 0 1rem}
h2{font-size:1.2rem;margin:1.6rem 0 .6rem}
.card{background:#fff;border:1px solid var(--line);border-radius:.6rem;padding:1rem 1.2rem;margin-bottom:1rem}
table{width:100%;border-collapse:collapse;background:#fff}
th,td{text-align:left;padding:.5rem .6rem;border-bottom:1px solid var(--line)}
th{font-size:.85rem;color:var(--soft);text-transform:uppercase;letter-spacing:.03em}
td.num,th.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
label{display:block;margin:.6rem 0 .2rem;font-weight:600}
input[type=text],input[type=password],input[type=datetime-local],input[type=file]{width:100%;max-width:24rem;padding:.55rem;border:1px solid var(--line);border-radius:.4rem;font:inherit}
button{font:inherit;padding:.5rem 1rem;border:0;border-radius:.4rem;background:var(--accent);color:#fff;cursor:pointer;margin:.6rem .4rem 0 0}
button.quiet{background:#e7ebf0;color:var(--ink)}
button.danger{background:var(--warn)}
form.inline{display:inline}
.code{font:700 2.6rem/1 ui-monospace,Menlo,Consolas,monospace;letter-spacing:.25em;color:var(--accent)}
.muted{color:var(--soft)}
.error{background:#fde8e8;border:1px solid #f3b7b7;color:var(--warn);padding:.6rem .8rem;border-radius:.4rem}
.closed{color:var(--warn);font-weight:600}
details.trace{background:#fff;border:1px solid var(--line);border-radius:.4rem;margin:.4rem 0;padding:.5rem .8rem}
details.trace summary{cursor:pointer;font-weight:600}
details.trace pre{font:.8rem/1.35 ui-monospace,Menlo,Consolas,monospace;white-space:pre-wrap;overflow-wrap:anywhere;max-height:30rem;overflow:auto}
.board td{font-size:1.35rem;padding:.7rem .6rem}
.board td.place{width:3rem;font-weight:700;color:var(--soft)}
.board tr:first-child td{font-weight:700}
@media (min-width:70rem){.board td{font-size:1.8rem}main.wide{max-width:80rem}}
@media (max-width:40rem){body{font-size:16px}th,td{padding:.4rem .3rem}.code{font-size:2rem}nav{gap:.7rem}}
)css";
}

}  // namespace qor::server
