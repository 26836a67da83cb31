#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# Idempotent: a machine that has everything is left alone.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build python3 pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libffi-dev libicu-dev libsqlite3-dev
  libleptonica-dev libtiff-dev
  libtesseract-dev tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-osd
  libhunspell-dev hunspell-en-us hunspell-de-de hunspell-en-med
  libpoppler-cpp-dev
  libzxing-dev libfreetype-dev
  libsane-dev sane-utils
  tesseract-ocr time bc python3-pil
  libxml2-dev libhpdf-dev fonts-dejavu-core poppler-utils netpbm
  clang libclang-rt-14-dev
  parallel
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
