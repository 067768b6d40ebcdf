// TEMPORARY STUB (lead): replaced by the MP3TOWAV helper.
#include "mp3towav/mp3towav_command.h"

void ParseMp3ToWavArguments(ArgumentList&, ArgumentList&, std::int16_t&) {}
void ResolveConversionTarget(ConversionRequest&) {}
