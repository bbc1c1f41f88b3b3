// pattern: a receiver's own output lines read by a regular expression.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <charconv>

#include "common/printable.h"
#include "runner/runner.h"

namespace vesk::runner {

struct pattern::impl {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  // A group the regex does not name stays at -1, which group() in read turns into no value.
  int file = -1, message = -1, freq = -1, dt = -1;  // group numbers
  std::string regex;
  // Both calls accept null, so when the constructor throws before either object is made,
  // destroying p_ still works.
  ~impl() {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
  }
};

pattern::pattern(const std::string& regex, bool needfile) : p_(std::make_unique<impl>()) {
  p_->regex = regex;
  int code = 0;
  PCRE2_SIZE offset = 0;
  // The whole line must match: a receiver's line that the pattern reads only
  // in part is not taken on trust.
  p_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.data()), regex.size(),
                           PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_UTF, &code, &offset, nullptr);
  if (p_->code == nullptr) {
    PCRE2_UCHAR why[256];
    pcre2_get_error_message(code, why, sizeof why);
    throw error("after " + std::to_string(offset) +
                " characters: " + reinterpret_cast<const char*>(why));
  }
  // Sized from the compiled pattern, so the offsets of all its groups fit and a successful match
  // returns a count above 0.
  p_->data = pcre2_match_data_create_from_pattern(p_->code, nullptr);
  for (auto [name, slot] : {std::pair{"file", &p_->file}, std::pair{"message", &p_->message},
                            std::pair{"freq_hz", &p_->freq}, std::pair{"dt_s", &p_->dt}}) {
    // A name the regex lacks gives a negative result and leaves the slot at -1; number 0 is the
    // whole match, not a named group.
    const int n = pcre2_substring_number_from_name(p_->code, reinterpret_cast<PCRE2_SPTR>(name));
    if (n > 0) *slot = n;
  }
  if (p_->message < 0) throw error("has no group named message, as (?<message>...)");
  if (needfile && p_->file < 0)
    throw error("has no group named file, as (?<file>...), and the command holds no {file}");
}

// Defined here because unique_ptr needs the complete impl to delete it, and the header only
// declares that type.
pattern::~pattern() = default;

// Goes line by line and throws at the first bad one, so no partial list is returned. Each match
// overwrites p_->data, though the method is const, so threads must not share one pattern at the
// same time.
std::vector<score::decode> pattern::read(std::string_view text, const std::string& file) const {
  std::vector<score::decode> out;
  std::int64_t lineno = 0;
  for (std::size_t a = 0; a < text.size();) {
    std::size_t b = text.find('\n', a);
    // A last line may lack its newline: a then becomes size + 1 and the loop ends.
    if (b == std::string_view::npos) b = text.size();
    std::string_view line = text.substr(a, b - a);
    a = b + 1;
    // Counted before blank lines are skipped, so the number is the line's place in the whole text.
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const int rc = pcre2_match(p_->code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0,
                               0, p_->data, nullptr);
    auto shown = [&] { return "\"" + printable(line.substr(0, 200)) + "\""; };
    if (rc < 0) {
      // Errors other than a plain mismatch end up here, such as a line that is not valid UTF-8 or
      // a match limit reached.
      if (rc != PCRE2_ERROR_NOMATCH) {
        PCRE2_UCHAR why[256];
        pcre2_get_error_message(rc, why, sizeof why);
        throw error("line " + std::to_string(lineno) + ": " + reinterpret_cast<const char*>(why));
      }
      throw error("line " + std::to_string(lineno) +
                  " does not match --decodes-pattern: " + shown());
    }
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(p_->data);
    // rc is one more than the highest group that was set, so later groups have no value; an
    // earlier one that took no part is marked PCRE2_UNSET. Group 2 runs from v[4] to v[5].
    auto group = [&](int n) -> std::optional<std::string_view> {
      if (n < 0 || n >= rc || v[2 * n] == PCRE2_UNSET) return std::nullopt;
      return line.substr(v[2 * n], v[2 * n + 1] - v[2 * n]);
    };
    auto trimmed = [](std::string_view s) {
      const auto x = s.find_first_not_of(' ');
      return x == std::string_view::npos
                 ? std::string()
                 : std::string(s.substr(x, s.find_last_not_of(' ') - x + 1));
    };
    auto number = [&](int n, const char* name) -> std::optional<double> {
      const auto g = group(n);
      if (!g) return std::nullopt;
      const std::string s = trimmed(*g);
      double x = 0;
      // from_chars stops at the first character it cannot use: for 1.5x that is the x, short of
      // the end, so the text is refused.
      const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
      if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw error("line " + std::to_string(lineno) + ": " + name + " \"" + s +
                    "\" is not a number");
      return x;
    };
    score::decode d;
    const auto f = group(p_->file);
    // The pattern's own group wins over the argument even when it matched nothing, which the next
    // check then refuses.
    d.file = f ? std::string(*f) : file;
    if (d.file.empty()) throw error("line " + std::to_string(lineno) + ": the file is empty");
    d.message = trimmed(group(p_->message).value_or(""));
    d.freq_hz = number(p_->freq, "freq_hz");
    d.dt_s = number(p_->dt, "dt_s");
    d.line = lineno;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace vesk::runner
