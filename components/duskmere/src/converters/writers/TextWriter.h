// "Text": one line per recognised line, a blank line between zones and a form feed
// between pages (when page breaks are on).
#pragma once

#include "Writer.h"

namespace duskmere::writers {

class TextWriter final : public Writer {
 protected:
  WriteResult WriteTo(OutputFile& out, const WriteJob& job) const override;
};

}  // namespace duskmere::writers
