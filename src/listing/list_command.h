#pragma once
// The LIST command line: path, listing file name and switches.

#include <cstdint>
#include <string>

#include "listing/listing_records.h"
#include "startup/arguments.h"

// The temporary name of the listing, in the target's directory.
inline constexpr const char* kTemporaryListingName = "Quirn.Lst";

// The command's entry, called by the dispatcher for LIST: reads words 2 to count - 1,
// installs the country's number symbols unless -USA, checks the start path and the target
// (CheckListPaths) and runs the listing. A command-line error ends the program in
// ShowUsage("LIST", message) before anything is written. natives are the words' bytes
// (kTailWordsHaveNoBytes for words split from a tail): a plain word with bytes is the name
// they are, double quotes and all.
void ParseListArguments(ArgumentList& marks, ArgumentList& words, std::int16_t& count,
                        const ArgumentList& natives = kTailWordsHaveNoBytes);
// Refuses, through the LIST usage screen, a start path that is not an existing directory
// ("Path X not found.") and then a target that is an existing directory, FIFO, socket,
// device or broken link ("Target X is not a file"), X as typed. A start path typed without
// its final "/" gets it, so that it is the directory path it names.
void CheckListPaths(ListOptions& options);
// Replaces options.showFilter by the filters named in filterText (upper case, words
// joined by "+"); an unknown word ends the program in ShowUsage.
void ParseShowFilter(ListOptions& options, const std::string& filterText);
// The options of the command line without running anything (ParseListArguments up to
// its last check); the number symbols are installed as ParseListArguments does.
ListOptions ReadListOptions(ArgumentList& marks, ArgumentList& words, std::int16_t count,
                            const ArgumentList& natives = kTailWordsHaveNoBytes);
// True when words (split as the start-up splits them) are a LIST command whose listing file,
// the second plain word, is "-": the listing then goes to standard output, and the screens
// must not. Reads the words only; nothing is reported.
bool ListsToStandardOutput(const ArgumentList& marks, const ArgumentList& words, std::int16_t count,
                           const ArgumentList& natives = kTailWordsHaveNoBytes);
// Runs the listing of options (complete, checked by CheckListPaths) and puts the listing
// file in place, the target's directory locked from the temporary file's creation to its
// rename. A target whose directory is missing, a target that is no plain file, any failed
// write, read or rename, and memory that cannot be had (std::bad_alloc: "allocate", the
// listing's name) end in the fatal error report, after the temporary file has been removed. The
// listing being written is never listed as a file of the tree.
void RunList(const ListOptions& options);
