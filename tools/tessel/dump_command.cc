/*
 * Registers `dump` and `find`, which list records through a shared Listing. Each callback opens
 * the file, walks the chosen records once to measure them if the writer asks for that, then walks
 * the same records again to write them. `dump` goes through the record range in order. `find` lets
 * the Tessel object make the first match, then carries on over raw record blocks with a predicate
 * of its own. Both walks hand record bytes to a visitor, and the filters for deleted records,
 * --from and --limit sit in the walk, so the two passes agree.
 */
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <limits>

#include "tessel/error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/search/keywords.hpp"
#include "engine/search/predicate.hpp"
#include "engine/search/search_item.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/output.hpp"
#include "tools/tessel/record_walk.hpp"
#include "tools/tessel/record_writer.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

// Values the command line fills in for either command. Record numbers count from 1, and a limit of
// 0 means no limit.
struct ListingOptions {
  std::string file;
  std::string format = "table";
  int64_t from = 1;
  int64_t limit = 0;
  bool locale = false;
  bool skipDeleted = false;
};

// The options stay bound to the fields of `o`, so it must outlive the parse; the callers hold it
// in a shared_ptr that their callback copies.
void AddListingOptions(CLI::App* cmd, ListingOptions& o) {
  cmd->add_option("--format", o.format, "Output format")
      ->check(CLI::IsMember({"table", "csv", "json"}))
      ->capture_default_str();
  cmd->add_option("--from", o.from, "First record number to show")
      ->check(CLI::Range(int64_t{1}, int64_t{std::numeric_limits<int32_t>::max()}))
      ->capture_default_str();
  cmd->add_option("--limit", o.limit, "Show at most this many records (0: all)")
      ->check(CLI::Range(int64_t{0}, int64_t{std::numeric_limits<int32_t>::max()}))
      ->capture_default_str();
  cmd->add_flag("--locale", o.locale,
                "csv and json: numbers and dates in the locale's text forms, not the locale-free ones");
  cmd->add_flag("--skip-deleted", o.skipDeleted, "Leave out the records whose Deleted field is not 0");
}

// The search item as a client would pass it (ReadSearchItem): the number
// or date a text reads as for a number or date field, else refused.
Variant SearchItemFor(const FieldInfo& field, const std::string& text) {
  SearchItem read = ReadSearchItem(field.type, text, field.name);
  // ReadSearchItem hands a refusal back as text instead of throwing, so it has to be tested before
  // the item is used.
  if (!read.refusal.empty()) throw CliFailure("search item " + ToDisplay(read.refusal));
  return std::move(read.item);
}

// What every listing shares: the object that opened the file (its checks
// and error numbers are the commands'), the layout, the bulk reader, and
// the writer on standard output.
struct Listing {
  // The comma expression opens the file on db before ReadSchema looks at it. A failure in either
  // throws out of the constructor, before the output and the writer are built.
  explicit Listing(const ListingOptions& o)
      : schema((OpenExisting(db, o.file, Access::kReading), ReadSchema(db))),
        records(OpenRecords(o.file)),
        out("-"),
        writer(out, ParseFormat(o.format), schema, o.locale ? Forms::kLocale : Forms::kMachine,
               /*lossless=*/false),
        deleted(schema, o.skipDeleted) {}

  // Ends the listing: the output written, the documented forms reported.
  void Finish() {
    writer.End();
    out.Finish();
    ReportUnformatted(writer.unformatted());
  }

  // Members are built in this order, whatever the initializer list says: db must exist before
  // schema opens the file through it, and out and schema before the writer that is given them.
  Tessel db;
  SchemaInfo schema;
  std::unique_ptr<RecordFile> records;
  Output out;
  RecordWriter writer;
  DeletedTest deleted;
};

// Visits the matches to show of the find that the object has just made (its
// first match is current), going on through the file with --all the way
// FindNext or FindPrevious would, with the same test, in whole blocks.
// Returns how many were visited.
template <typename Visit>
int64_t VisitMatches(Listing& l, int16_t fieldIndex, const std::string& comparison,
                     const Variant& item, bool backwards, bool all, const ListingOptions& o,
                     Visit&& visit) {
  int64_t shown = 0;
  // Whether to go on.
  // Without --all, the first match to show: it goes on past matches before
  // --from (forwards) and deleted ones.
  const auto show = [&](int64_t n, const std::byte* record) {
    // With --from 10, a match at record 7 is passed over going forwards, but ends a backward walk,
    // where the numbers only fall.
    if (n < o.from) return !backwards;  // backwards, none of the rest is shown
    if (l.deleted(record)) return true;  // no match to show: go on to the next
    visit(n, record);
    ++shown;
    // shown is at least 1 here, so a limit of 0 never equals it and the walk runs to the end.
    return all && shown != o.limit;
  };
  const int64_t first = l.db.get_Record();
  const int64_t count = l.records->CountRecords();
  {
    // The first match is read as a block of one record, so the visitor gets raw bytes as for later
    // ones. The find has already tested it, so the predicate is not applied.
    RecordBlocks one = l.records->Blocks(first, first);
    RecordBlocks::Block b;
    one.Next(b);
    if (!show(first, b.data)) return shown;
  }
  const FieldDef& field = l.records->fields()[fieldIndex];
  // The keyword is dereferenced unchecked: this relies on the find having refused an unknown
  // comparison before the walk starts.
  const search::Predicate predicate(field.Type, field.Length, *search::RecogniseKeyword(comparison),
                                    item);
  // The first match is left out because it was shown above. With it at 40 of 100 records, the
  // range is 41 to 100 forwards or 1 to 39 backwards; at the last record going forwards, lo passes
  // hi and nothing is left.
  const int64_t lo = backwards ? 1 : first + 1;
  const int64_t hi = backwards ? first - 1 : count;
  if (lo > hi) return shown;
  RecordBlocks blocks = l.records->Blocks(lo, hi, !backwards, {}, RecordBlocks::kBulk);
  RecordBlocks::Block b;
  while (blocks.Next(b)) {
    // Points at the field in the block's first record; adding the stride steps to the same field
    // in the next record.
    const std::byte* base = b.data + field.Offset;
    if (!backwards) {
      for (size_t i = 0; i < static_cast<size_t>(b.count);) {
        // FirstMatch counts from the pointer it is given, so i is added back: from i = 3, a result
        // of 2 is index 5, and the search resumes at 6. An index at or past the block's count
        // means no match.
        const size_t hit = i + predicate.FirstMatch(base + i * b.stride, b.stride, b.count - i);
        if (hit >= static_cast<size_t>(b.count)) break;
        if (!show(b.first + static_cast<int64_t>(hit), b.data + hit * b.stride)) return shown;
        i = hit + 1;
      }
    } else {
      for (size_t n = static_cast<size_t>(b.count); n > 0;) {
        // Looks only at the first n records of the block. Setting n to the hit leaves that record
        // out of the next round, so matches come in falling order. Record numbers still count up
        // from b.first: 101 with index 4 is record 105.
        const size_t hit = predicate.LastMatch(base, b.stride, n);
        if (hit >= n) break;
        if (!show(b.first + static_cast<int64_t>(hit), b.data + hit * b.stride)) return shown;
        n = hit;
      }
    }
  }
  return shown;
}

// Visits the records dump shows, in order.
template <typename Visit>
void VisitDumped(Listing& l, const ListingOptions& o, Visit&& visit) {
  // Nothing is visited in this case, yet the caller still begins and finishes the listing.
  if (!l.schema.recordsReadable) return;
  int64_t shown = 0;
  ForEachRecordBytes(*l.records, o.from, l.records->CountRecords(),
                     [&](int64_t n, const std::byte* record) {
                       // Returning true goes on to the next record without counting this one, so
                       // --limit counts only the records shown.
                       if (l.deleted(record)) return true;
                       visit(n, record);
                       return ++shown != o.limit;
                     });
}

}  // namespace

void AddDumpAndFindCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand("dump", "List the records of a database file");
    auto o = std::make_shared<ListingOptions>();
    cmd->add_option("FILE", o->file, "Database file")->required();
    AddListingOptions(cmd, *o);
    cmd->callback([=] {
      Listing l(*o);
      // The measuring pass needs the same options as the writing pass, or the writer would meet
      // records it has not measured.
      if (l.writer.measures()) {
        VisitDumped(l, *o, [&](int64_t, const std::byte* record) { l.writer.Measure(record); });
      }
      l.writer.Begin();
      VisitDumped(l, *o, [&](int64_t n, const std::byte* record) { l.writer.Write(n, record); });
      l.Finish();
    });
  }
  {
    auto* cmd = app.add_subcommand(
        "find", "List the records whose FIELD compares with ITEM by KEYWORD (exit status 1 when none)");
    auto o = std::make_shared<ListingOptions>();
    auto field = std::make_shared<std::string>();
    auto keyword = std::make_shared<std::string>();
    auto itemText = std::make_shared<std::string>();
    auto last = std::make_shared<bool>(false);
    auto all = std::make_shared<bool>(false);
    cmd->add_option("FILE", o->file, "Database file")->required();
    cmd->add_option("FIELD", *field, "Field name")->required();
    cmd->add_option("KEYWORD", *keyword,
                    "= <> < > <= =< >= => HASLIKE STARTLIKE ENDLIKE STARTGREATER ENDGREATER "
                    "STARTLESS ENDLESS")
        ->required();
    cmd->add_option("ITEM", *itemText,
                    "Search item: a number or date for such a field, else text (letter case "
                    "ignored, no wildcards)")
        ->required();
    cmd->footer(
        "HASLIKE: the text holds ITEM; STARTLIKE, ENDLIKE: it begins or ends with ITEM;\n"
        "STARTGREATER, STARTLESS, ENDGREATER, ENDLESS: its first or last characters, as many\n"
        "as ITEM has, order after or before ITEM (these seven on text fields only).\n"
        "Quote < and > from the shell, which reads them as redirections.\n\n"
        "Examples:\n"
        "  tessel find cities.tdb City = Paris --all\n"
        "  tessel find cities.tdb Age '>=' 40 --all --format csv\n"
        "  tessel find cities.tdb Name HASLIKE dupont --last");
    cmd->add_flag("--last", *last, "Search from the last record backwards");
    cmd->add_flag("--all", *all, "List every matching record, not only the first");
    AddListingOptions(cmd, *o);
    cmd->callback([=] {
      // Only a nonzero limit is refused, since 0 is also the default and cannot be told from an
      // option not given.
      if (o->limit != 0 && !*all) {
        throw CliFailure("--limit counts the matches of --all: find shows the first match only", 2);
      }
      std::string fieldName = FromTerminal(*field, TextUse::kFieldName);
      std::string comparison = FromTerminal(*keyword, TextUse::kComparison);
      const std::string itemText8 = FromTerminal(*itemText, TextUse::kValue);
      Listing l(*o);
      // The field is looked up before the find because its type decides how the item's text is
      // read.
      const FieldInfo* found = l.schema.Find(fieldName);
      if (found == nullptr) RaiseDbErrorBecause(DbErrorCode::InvalidFieldName, l.schema.NoSuchField(fieldName));
      Variant item = SearchItemFor(*found, itemText8);
      try {
        if (*last) {
          l.db.FindLast(fieldName, comparison, item);
        } else {
          l.db.FindFirst(fieldName, comparison, item);
        }
      } catch (const Error& e) {
        // The object's refusal names neither the comparison nor the field.
        if (e.number() != static_cast<int32_t>(DbErrorCode::InvalidComparisonType)) throw;
        // A recognised keyword refused here is taken as a text comparison on another type of
        // field, such as HASLIKE on a number; otherwise the word itself is unknown.
        RaiseDbErrorBecause(DbErrorCode::InvalidComparisonType,
                            search::RecogniseKeyword(comparison)
                                ? fmt::format("'{}' compares text only, and the field '{}' is no text field",
                                              comparison, fieldName)
                                : fmt::format("'{}' names no comparison of a find; 'tessel find --help' lists them",
                                              comparison));
      }
      // Can run twice from the same first match: the walk reads through l.records and only asks
      // the object for its current record, never moving it. Without a match that record is not
      // asked for at all.
      const auto visit = [&](auto&& each) {
        return l.db.get_NoMatch() ? 0
                                  : VisitMatches(l, found->index, comparison, item, *last, *all, *o, each);
      };
      if (l.writer.measures()) {
        visit([&](int64_t, const std::byte* record) { l.writer.Measure(record); });
      }
      l.writer.Begin();
      const int64_t shown = visit([&](int64_t n, const std::byte* record) { l.writer.Write(n, record); });
      l.Finish();
      // Set after the output is finished, so an empty listing is still complete. It also applies
      // when matches exist but --from or --skip-deleted left them all out.
      if (shown == 0) ExitStatus::Set(1);
    });
  }
}

}  // namespace tessel::cli
