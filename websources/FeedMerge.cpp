// Bringing the feeds of the loaded satellite's position into its transponder table.
#include <cstdlib>
#include "settings/Options.h"
#include "websources/WebFetch.h"

namespace {
bool WithinMargin(int32_t A, int32_t B, int32_t Margin) {
  return std::llabs(static_cast<long long>(A) - B) <= Margin;
}

bool MatchesFeed(const TTpRec& Tp, const TTpRec& Feed) {
  return Tp.Pol == Feed.Pol && Tp.FEC == Feed.FEC &&
         WithinMargin(Tp.SymbolRate, Feed.SymbolRate, Option->SRMargin) &&
         WithinMargin(Tp.Frequency, Feed.Frequency, Option->FrequencyMargin);
}

// One "*" per matching feed, while the name has room for it.
void MarkTransponder(TTpRec& Tp) {
  if (Tp.SatName.Len < Tp.SatName.capacity())
    Tp.SatName.Data[Tp.SatName.Len++] = '*';
}
} // namespace

void TWebFetcher::MergeFeeds() {
  int32_t First = 1;
  while (First <= FeedCount && Feeds[static_cast<std::size_t>(First)].Position != SatPos)
    ++First;
  // Only the first run of feeds at this position is merged.
  for (int32_t F = First; F <= FeedCount && Feeds[static_cast<std::size_t>(F)].Position == SatPos;
       ++F) {
    const TTpRec Feed = Feeds[static_cast<std::size_t>(F)];
    int32_t Match = 1;
    while (Match <= TpCount && !MatchesFeed(Transponders[static_cast<std::size_t>(Match)], Feed))
      ++Match;
    if (Match <= TpCount) {
      MarkTransponder(Transponders[static_cast<std::size_t>(Match)]);
      continue;
    }
    AddTransponder(Feed);
    TChRec Ch{};
    Ch.TPNr = TpCount;
    Ch.Name = Feed.SatName.view();
    Ch.ChType = 1;
    Ch.Mode = 15;
    AddChannel(Ch);
  }
}
