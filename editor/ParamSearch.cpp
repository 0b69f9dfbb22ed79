/*
 * Keeps one replaceable function for opening the search; installing another hands back the
 * previous one, so a caller can restore it.
 */
#include "editor/ParamSearch.h"

#include <utility>

namespace {
ParamSearchOpener& opener()
{
    static ParamSearchOpener slot;
    return slot;
}
} // namespace

ParamSearchOpener SetParamSearchOpener(ParamSearchOpener next)
{
    return std::exchange(opener(), std::move(next));
}

void OpenParamSearch(const ParamSearchRequest& request)
{
    if (opener())
        opener()(request);
}
