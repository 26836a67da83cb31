// An engine image's variants and results.
#include "EngineImage.h"

#include "PictureConversions.h"

namespace quenbase {

// Holds a page's picture variants in one array and carries the transformation from original to
// current coordinates along with them. WithVariant, CopyReadingSource and Mapping reach a picture
// through Find, which fills an empty slot by Derive; a new current picture goes through
// StoreCurrent, which empties the derived slots and extends m_toCurrent. Slots may share one
// picture, as the original and the current do at first, so replacing a slot drops only its own
// reference.
EngineImage::EngineImage(PixPtr picture) {
  m_variants[II_CURRENT] = Share(std::move(picture));
  m_variants[II_ORIGINAL] = m_variants[II_CURRENT];
  m_toCurrent = Geometry();  // the current variant is the original now
}

std::shared_ptr<EngineImage> EngineImage::Duplicate() const {
  std::lock_guard guard(m_lock);
  std::array<SharedPix, kStored> copies;
  for (size_t i = 0; i < kStored; ++i) {
    if (!m_variants[i]) continue;
    // Pictures shared between variants stay shared in the copy.
    for (size_t j = 0; j < i && !copies[i]; ++j) {
      if (m_variants[j] == m_variants[i]) copies[i] = copies[j];
    }
    if (!copies[i]) copies[i] = Share(PixPtr(pixCopy(nullptr, m_variants[i].get())));
    if (!copies[i]) return nullptr;
  }
  auto copy = std::make_shared<EngineImage>(nullptr);
  copy->m_variants = std::move(copies);
  copy->m_toCurrent = m_toCurrent;
  copy->m_results = m_results;
  copy->m_data = m_data;
  copy->m_readingKept = m_readingKept;
  return copy;
}

// The caller holds m_lock, which is not recursive, so locking here again would hang. The picture
// still belongs to its slot and is good only while the lock is held.
RECERR EngineImage::Find(int index, PIX** picture) {
  if (index < II_BGLAYER || index > II_OUTPUT) return API_PARAMETER_ERR;
  if (index == II_OUTPUT) index = II_CURRENT;
  SharedPix& slot = m_variants[static_cast<size_t>(index)];
  // A made picture stays in its slot for the next call; a failed one leaves the slot empty, so the
  // next call tries again.
  if (!slot) slot = Derive(index);
  if (!slot) return index == II_BGLAYER ? IMG_NOIMAGE_ERR : MEM_ALLOCATION_ERR;
  *picture = slot.get();
  return REC_OK;
}

// Returns the current picture itself when it already fits, for example a 1-bit picture asked for
// as II_BW, so no second copy is made. Null means there is no rule for the variant or making it
// failed, which Find turns into an error.
SharedPix EngineImage::Derive(int index) {
  const SharedPix& current = m_variants[II_CURRENT];
  switch (index) {
    case II_BW:
      return pixGetDepth(current.get()) == 1 ? current : Share(PictureConversions::BlackAndWhite(current.get()));
    case II_OCR:  // grey and colour pictures read as they are; palettes resolved
      return pixGetColormap(current.get()) ? Share(PictureConversions::Unpaletted(current.get())) : current;
    case II_THUMBNAIL:
      return Share(PictureConversions::Thumbnail(current.get()));
    default:
      return nullptr;
  }
}

RECERR EngineImage::CopyVariant(int index, PixPtr& copy) {
  RECERR rc = WithVariant(index, [&](PIX* picture) { copy.reset(pixCopy(nullptr, picture)); });
  if (rc == REC_OK && !copy) rc = MEM_ALLOCATION_ERR;
  return rc;
}

RECERR EngineImage::CopyReadingSource(PixPtr& copy) {
  std::lock_guard guard(m_lock);
  if (m_readingKept) {
    // Emptying the slot makes Find derive the picture from II_CURRENT again, so a repeated
    // recognition does not start from the previous one's output. A picture stored by SetVariant
    // has the flag unset and is used as it is.
    m_variants[II_OCR].reset();
    m_readingKept = false;
  }
  PIX* picture = nullptr;
  RECERR rc = Find(II_OCR, &picture);
  if (rc == REC_OK) copy.reset(pixCopy(nullptr, picture));
  return rc == REC_OK && !copy ? MEM_ALLOCATION_ERR : rc;
}

RECERR EngineImage::KeepReading(PixPtr reading) {
  RECERR rc = SetVariant(II_OCR, std::move(reading));
  std::lock_guard guard(m_lock);
  // Set after SetVariant, which clears the flag when it stores II_OCR.
  if (rc == REC_OK) m_readingKept = true;
  return rc;
}

void EngineImage::DropOriginal() {
  std::lock_guard guard(m_lock);
  m_variants[II_ORIGINAL] = m_variants[II_CURRENT];
}

RECERR EngineImage::SetVariant(int index, PixPtr picture) {
  if (index < II_BGLAYER || index > II_THUMBNAIL || !picture) return API_PARAMETER_ERR;
  SharedPix stored = Share(std::move(picture));
  std::lock_guard guard(m_lock);
  if (index == II_OCR || index == II_CURRENT) m_readingKept = false;
  if (index == II_CURRENT) {
    const PIX* old = m_variants[II_CURRENT].get();
    // The replacement is mapped by size alone: 1000 by 2000 pixels giving way to 500 by 1000
    // halves both coordinates.
    const Geometry scale = old ? Geometry::Stretch(pixGetWidth(old), pixGetHeight(old), pixGetWidth(stored.get()),
                                                   pixGetHeight(stored.get()))
                               : Geometry();
    StoreCurrent(std::move(stored), scale);
    return REC_OK;
  }
  m_variants[static_cast<size_t>(index)] = std::move(stored);
  return REC_OK;
}

RECERR EngineImage::SetCurrent(PixPtr picture, const Geometry& edit) {
  if (!picture) return API_PARAMETER_ERR;
  SharedPix stored = Share(std::move(picture));
  std::lock_guard guard(m_lock);
  StoreCurrent(std::move(stored), edit);
  return REC_OK;
}

void EngineImage::StoreCurrent(SharedPix picture, const Geometry& edit) {
  m_readingKept = false;
  m_variants[II_BW].reset();
  m_variants[II_OCR].reset();
  m_variants[II_THUMBNAIL].reset();
  m_variants[II_CURRENT] = std::move(picture);
  // The order matters: first the way from the original to the old picture, then the edit, which
  // starts from the old picture's coordinates.
  m_toCurrent = m_toCurrent.Then(edit);
}

RECERR EngineImage::Mapping(int index, Geometry& toVariant) {
  std::lock_guard guard(m_lock);
  PIX* picture = nullptr;
  RECERR rc = Find(index, &picture);
  if (rc != REC_OK) return rc;
  if (index == II_ORIGINAL) {
    toVariant = Geometry();
    return REC_OK;
  }
  // Made variants and the background layer are their base picture at their own size.
  const bool background = index == II_BGLAYER;
  PIX* base = m_variants[background ? II_ORIGINAL : II_CURRENT].get();
  toVariant = background ? Geometry() : m_toCurrent;
  // A variant sharing its base's picture needs no scaling; a 100 by 150 thumbnail of a 1000 by
  // 1500 current picture adds a shrink to a tenth after m_toCurrent.
  if (base != picture) {
    toVariant = toVariant.Then(
        Geometry::Stretch(pixGetWidth(base), pixGetHeight(base), pixGetWidth(picture), pixGetHeight(picture)));
  }
  return REC_OK;
}

std::chrono::microseconds EngineImage::LoadTime() const {
  std::lock_guard guard(m_lock);
  return m_loadTime;
}

void EngineImage::SetLoadTime(std::chrono::microseconds time) {
  std::lock_guard guard(m_lock);
  m_loadTime = time;
}

// The caller gets a reference of its own, so results it holds outlive a later SetResults.
std::shared_ptr<const PageResults> EngineImage::Results() const {
  std::lock_guard guard(m_lock);
  return m_results;
}

void EngineImage::SetResults(std::shared_ptr<const PageResults> results) {
  std::lock_guard guard(m_lock);
  m_results = std::move(results);
}

std::shared_ptr<const PageData> EngineImage::Data() const {
  static const auto kNone = std::make_shared<const PageData>();
  std::lock_guard guard(m_lock);
  return m_data ? m_data : kNone;
}

void EngineImage::SetData(std::shared_ptr<const PageData> data) {
  std::lock_guard guard(m_lock);
  m_data = std::move(data);
}

}  // namespace quenbase
