// The statements of a client line and the text of their results.
#include "remote/client_statements.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <string_view>

#include "QarnBase/strings.h"
#include "QarnOrvante/archive/archive.h"
#include "QarnOrvante/archive/component/orvante_archive.h"
#include "platform/text/text.h"
#include "remote/orvante_client.h"

namespace qsockets {

using qarnbase::clsString;

namespace {
constexpr const char* kBlanks = " \t\r\n\v\f";
}  // namespace

std::vector<std::string> SplitStatements(const std::string& line, std::vector<int>* firstLines) {
  std::vector<std::string> out;
  std::string current;
  char quote = 0;
  // The line current begins on.
  int lineOfCurrent = 1;
  // The blanks and line breaks around a statement are no part of it: a file
  // of one statement a line gives each the line break before it.
  auto flush = [&] {
    const size_t first = current.find_first_not_of(kBlanks);
    if (first != std::string::npos) {
      out.push_back(current.substr(first, current.find_last_not_of(kBlanks) - first + 1));
      if (firstLines)
        firstLines->push_back(lineOfCurrent +
                              static_cast<int>(std::count(current.begin(), current.begin() + first, '\n')));
    }
    lineOfCurrent += static_cast<int>(std::count(current.begin(), current.end(), '\n'));
    current.clear();
  };
  for (char c : line) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      flush();
      continue;
    }
    current += c;
  }
  flush();
  return out;
}

int LineOfAnotherStatement(const std::string& statement) {
  static constexpr std::string_view kStarts[] = {"select", "insert", "update", "delete"};
  char quote = 0;
  int depth = 0, line = 0;
  for (size_t i = 0; i < statement.size(); ++i) {
    const char c = statement[i];
    // A line break inside a text is one of its characters, yet a line all
    // the same.
    line += c == '\n';
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      depth -= depth > 0;
    } else if (c == '\n') {
      if (depth > 0) continue;
      const size_t word = statement.find_first_not_of(" \t\r\v\f", i + 1);
      if (word == std::string::npos) break;
      for (const std::string_view start : kStarts) {
        if (statement.size() - word <= start.size()) continue;
        const char after = statement[word + start.size()];
        if (std::isalnum(static_cast<unsigned char>(after)) || after == '_') continue;
        if (std::equal(start.begin(), start.end(), statement.begin() + static_cast<std::ptrdiff_t>(word),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
          return line;
      }
    }
  }
  return -1;
}

namespace {

// One line's run: the archive, how it writes, and how it tells a failure.
class clsLineRun {
 public:
  clsLineRun(TOrvanteArchive& archive, const clsStatementOutput& output)
      : archive_(archive), output_(output), client_(dynamic_cast<TOrvanteClient*>(&archive)) {}

  // Whether the last statement failed for the connection's loss.
  bool WasLost() const { return lost_; }

  // 0 when the statement ran, 1 (with the reason on Err) when not.
  int Run(const std::string& statement) {
    long long rows = 0;
    bool reading = false;
    // A character the archive's text cannot hold would arrive as '?': the
    // statement would store what it was not given.
    if (const std::string_view lost =
            output_.Utf8 ? qarntext::FirstNotInCp1252(statement) : std::string_view();
        !lost.empty())
      return Say("the statement holds \"" + std::string(lost) +
                 "\", a character the archive's text (Windows-1252) cannot hold: it did not run");
    try {
      const std::string kind = FirstWord(statement);
      // An update's result is the rows it wrote, and a delete's none: what
      // either tells is how many rows changed. A delete's are counted by the
      // select of the same condition just before it.
      long long matching = 0;
      if (kind == "delete") {
        const int found =
            archive_.SqlQuery(clsString(ToArchive(SelectOfDelete(statement)).c_str()), clsString());
        if (found < 0) return Fail("the statement failed");
        matching = archive_.SqlGetRowCount(found);
        archive_.SqlClose(found);
      }
      const int q = archive_.SqlQuery(clsString(ToArchive(statement).c_str()), clsString());
      if (q < 0) return Fail("the statement failed");
      if (kind == "update" || kind == "delete") {
        const long long changed = kind == "update" ? archive_.SqlGetRowCount(q) : matching;
        archive_.SqlClose(q);
        Write(std::to_string(changed) + (changed == 1 ? " row changed\n" : " rows changed\n"));
        return 0;
      }
      const int columns = archive_.SqlGetColCount(q);
      if (columns > 0) {
        std::string names;
        for (int c = 0; c < columns; ++c) {
          if (c) names += '\t';
          names += Raw(archive_.SqlGetFieldName(q, c));
        }
        names += '\n';
        Write(names);
        reading = true;
        if (!WriteRows(q, columns, rows)) return Fail("the rows could not be read");
        reading = false;
      }
      archive_.SqlClose(q);
    } catch (const clsDamagedReply& e) {
      // The connection is dropped with it; what was written stands, and no
      // more.
      lost_ = true;
      return Say(ToTerminal(e.what()) + "; the result stops after " + std::to_string(rows) + " rows");
    } catch (const std::exception& e) {
      if (Lost()) {
        lost_ = true;
        const std::string after = reading ? " after " + std::to_string(rows) + " rows of the result" : "";
        return Say("the connection to the server was lost" + after);
      }
      return Say(ToTerminal(e.what()));
    }
    return 0;
  }

 private:
  // Writes the rows of query q, a batch at a time from the first; false when
  // a batch could not be read (the reason is the archive's last failure).
  // From a server, each batch's values become text as they are read, while
  // the server makes the next batch.
  bool WriteRows(int q, int columns, long long& rows) {
    std::string text;
    if (client_ && client_->QarnTcpClient())
      return client_->SqlReadRows(
          q, columns, output_.BatchRows,
          [&](int column, std::string_view value) {
            if (column) text += '\t';
            text += value;
            if (column == columns - 1) text += '\n';
          },
          [&](int batchRows) {
            Write(text);
            text.clear();
            rows += batchRows;
          });
    qarnbase::clsCStrings values;
    for (int start = 0;;) {
      // The list goes out with the request too: empty, it costs nothing.
      values.Clear();
      const int next = archive_.SqlGetRows(q, start, output_.BatchRows, values);
      if (next < 0) return false;
      if (values.Count() == 0) return true;
      text.clear();
      for (int i = 0; i < values.Count(); ++i) {
        const int column = i % columns;
        if (column) text += '\t';
        if (const clsString* value = values.GetItem(i)) text += Raw(*value);
        if (column == columns - 1) text += '\n';
      }
      Write(text);
      rows += values.Count() / columns;
      start = next;
    }
  }

  // The statement's first word, in lower case.
  static std::string FirstWord(const std::string& statement) {
    std::string word;
    size_t i = statement.find_first_not_of(" \t\r\n");
    for (; i != std::string::npos && i < statement.size() &&
           std::isalpha(static_cast<unsigned char>(statement[i]));
         ++i)
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(statement[i])));
    return word;
  }
  // "delete from T where C" as "select * from T where C".
  static std::string SelectOfDelete(const std::string& statement) {
    const size_t at = statement.find_first_not_of(" \t\r\n");
    return "select *" + statement.substr(at + 6);
  }

  static std::string Raw(const clsString& text) {
    return std::string(text.Data() ? text.Data() : "", static_cast<size_t>(text.Length()));
  }
  std::string ToArchive(const std::string& text) const {
    return output_.Utf8 ? qarntext::Utf8ToCp1252(text) : text;
  }
  std::string ToTerminal(const std::string& text) const {
    return output_.Utf8 ? qarntext::Cp1252ToUtf8(text) : text;
  }
  // The archive's text goes out as it arrives: a reader of a long result
  // sees its rows while the next batch is on its way.
  void Write(const std::string& text) {
    const std::string shown = ToTerminal(text);
    std::fwrite(shown.data(), 1, shown.size(), output_.Out);
    std::fflush(output_.Out);
  }
  // Whether the connection to the server went while the line ran.
  bool Lost() const {
    return client_ && (!client_->QarnTcpClient() || !client_->QarnTcpClient()->Connected());
  }
  // The reason the archive gave for its last failure, else fallback.
  int Fail(const char* fallback) {
    clsString why;
    if (client_ && client_->QarnTcpClient())
      why = client_->LastFailure();
    else if (const orvante::clsArchivio* engine = archive_.Engine())
      why = engine->GetLastFailure();
    return Say(why.IsEmpty() ? std::string(fallback) : ToTerminal(Raw(why)));
  }
  int Say(const std::string& text) {
    std::fprintf(output_.Err, "orvante-server: %s\n", text.c_str());
    return 1;
  }

  TOrvanteArchive& archive_;
  const clsStatementOutput& output_;
  TOrvanteClient* client_;
  bool lost_ = false;
};

}  // namespace

int RunStatements(TOrvanteArchive& archive, const std::vector<std::string>& statements,
                  const clsStatementOutput& output, const std::vector<int>& firstLines) {
  clsLineRun run(archive, output);
  for (size_t i = 0; i < statements.size(); ++i) {
    if (run.Run(statements[i]) == 0) continue;
    if (const int another = LineOfAnotherStatement(statements[i]); another >= 0 && !run.WasLost())
      std::fprintf(output.Err,
                   "orvante-server: line %d begins another statement: end each statement with ;\n",
                   (i < firstLines.size() ? firstLines[i] : 1) + another);
    return 1;
  }
  return 0;
}

}  // namespace qsockets
