// TEMPORARY STUB (lead): replaced by the LIST helper.
#include "listing/list_command.h"

void ParseListArguments(ArgumentList&, ArgumentList&, std::int16_t&) {}
void ParseShowFilter(ListOptions&, const std::string&) {}
