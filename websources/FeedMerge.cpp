// Bringing the feeds of the loaded satellite's position into its transponder table.
#include "settings/Options.h"
#include "websources/FeedMatch.h"
#include "websources/WebFetch.h"

namespace {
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
  if (First > FeedCount)
    return;
  // Transponders added for earlier feeds take part in the search for later ones.
  TFeedMatcher Matcher(Option->FrequencyMargin, Option->SRMargin);
  for (int32_t K = 1; K <= TpCount; ++K)
    Matcher.Add(K, Transponders[static_cast<std::size_t>(K)]);
  // Only the first run of feeds at this position is merged.
  for (int32_t F = First; F <= FeedCount && Feeds[static_cast<std::size_t>(F)].Position == SatPos;
       ++F) {
    const TTpRec Feed = Feeds[static_cast<std::size_t>(F)];
    const int32_t Match = Matcher.LowestMatch(Feed, Transponders);
    if (Match != 0) {
      MarkTransponder(Transponders[static_cast<std::size_t>(Match)]);
      continue;
    }
    AddTransponder(Feed);
    Matcher.Add(TpCount, Feed);
    TChRec Ch{};
    Ch.TPNr = TpCount;
    Ch.Name = Feed.SatName.view();
    Ch.ChType = 1;
    Ch.Mode = 15;
    AddChannel(Ch);
  }
}
