/*
 * Looks up a configuration keyword in kDropFileFormats and joins the keywords into a readable
 * list; both walk the table, so a new row reaches them unaided.
 */
#include "doorkit/dropfiles/formats.h"

const DropFileFormat* FindDropFileFormat(const ShortString& keyword) {
  for (const DropFileFormat& format : kDropFileFormats) {
    if (keyword == format.keyword) return &format;
  }
  return nullptr;
}

ShortString DropFileKeywords() {
  ShortString list;
  for (std::size_t i = 0; i < kDropFileFormatCount; ++i) {
    if (i > 0) list.Append(i + 1 == kDropFileFormatCount ? " or " : ", ");
    list.Append(kDropFileFormats[i].keyword);
  }
  return list;
}
