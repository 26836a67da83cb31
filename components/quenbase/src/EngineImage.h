// An engine image: the variants of one page picture and the results of its recognition.
// II_ORIGINAL and II_CURRENT are stored; II_BW, II_OCR and II_THUMBNAIL are made from
// II_CURRENT when first asked for and kept until II_CURRENT changes; II_OUTPUT answers
// II_CURRENT; II_BGLAYER exists only when stored. II_OCR is by default the current picture
// in grey or colour, unthresholded (the recogniser thresholds it itself). Thread-safe: the pictures are reached
// only under the image's lock.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>

#include "PageData.h"
#include "PageResults.h"
#include "PixPtr.h"
#include "Quenbase.h"
#include "images/Geometry.h"

namespace quenbase {

class EngineImage {
 public:
  // picture becomes the original and the current variant.
  explicit EngineImage(PixPtr picture);
  EngineImage(const EngineImage&) = delete;
  EngineImage& operator=(const EngineImage&) = delete;

  // An independent copy with copies of the variants and the same results. Null when memory
  // runs out.
  std::shared_ptr<EngineImage> Duplicate() const;

  // Calls use(PIX*) with the variant, made when needed, under the image's lock; use must not
  // change the picture or keep it. API_PARAMETER_ERR for an index outside II_BGLAYER to
  // II_OUTPUT, IMG_NOIMAGE_ERR for a variant the image does not have.
  template <class Use>
  RECERR WithVariant(int index, Use&& use) {
    std::lock_guard guard(m_lock);
    PIX* picture = nullptr;
    RECERR rc = Find(index, &picture);
    if (rc == REC_OK) use(picture);
    return rc;
  }

  // A private copy of the variant, for work that runs long or changes it.
  RECERR CopyVariant(int index, PixPtr& copy);

  // Stores a variant (II_BGLAYER to II_THUMBNAIL). Storing II_CURRENT drops the variants made
  // from it; a current variant of another size is taken as the old one scaled to it.
  RECERR SetVariant(int index, PixPtr picture);
  // Stores the current variant made from the old one by edit (the old one's coordinates to
  // the new one's).
  RECERR SetCurrent(PixPtr picture, const Geometry& edit);

  // The transformation from the original variant's coordinates to the variant's.
  RECERR Mapping(int index, Geometry& toVariant);

  // How long loading the picture took (zero when it was not loaded).
  std::chrono::microseconds LoadTime() const;
  void SetLoadTime(std::chrono::microseconds time);

  // The picture recognition starts from: II_OCR as made or stored by an edit, but not a
  // reading kept by KeepReading (that one is made again from II_CURRENT).
  RECERR CopyReadingSource(PixPtr& copy);
  // Keeps what a recognition read as the II_OCR variant.
  RECERR KeepReading(PixPtr reading);
  // II_ORIGINAL becomes the current picture (the original is not kept).
  void DropOriginal();

  std::shared_ptr<const PageResults> Results() const;
  void SetResults(std::shared_ptr<const PageResults> results);

  // Line records, preprocessing record and zones (never null: empty data before any).
  std::shared_ptr<const PageData> Data() const;
  void SetData(std::shared_ptr<const PageData> data);

 private:
  static constexpr size_t kStored = II_THUMBNAIL + 1;

  // Under m_lock.
  RECERR Find(int index, PIX** picture);
  SharedPix Derive(int index);
  void StoreCurrent(SharedPix picture, const Geometry& edit);

  mutable std::mutex m_lock;
  std::array<SharedPix, kStored> m_variants;
  Geometry m_toCurrent;  // original coordinates to current ones
  std::chrono::microseconds m_loadTime{0};
  bool m_readingKept = false;  // II_OCR holds a kept reading
  std::shared_ptr<const PageResults> m_results;
  std::shared_ptr<const PageData> m_data;
};

}  // namespace quenbase
