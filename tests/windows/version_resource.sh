#!/usr/bin/env bash
# Reads a Windows file's version resource back and checks it: the project's version as file and
# product version with the build number as its fourth part, the maker as company and in the
# copyright, the product's name, and the file's own name.
# Usage: version_resource.sh FILE VERSION BUILD_NUMBER WINDRES
set -euo pipefail
file=$1
version=$2
build=$3
windres=$4
resource=$("$windres" -i "$file" -O rc)
numbers=${version//./, }
expect() {
    grep -qF -- "$1" <<<"$resource" || { echo "FAIL: $(basename "$file") lacks: $1" >&2; exit 1; }
}
expect " FILEVERSION $numbers, $build"
expect " PRODUCTVERSION $numbers, $build"
expect 'VALUE "CompanyName", "MORVELA"'
expect "VALUE \"FileVersion\", \"$version.$build\""
expect "VALUE \"ProductVersion\", \"$version.$build\""
expect 'VALUE "LegalCopyright", "Copyright (C) 2026 MORVELA. All rights reserved."'
expect 'VALUE "ProductName", "SorvHelp, the help viewer of Sorvanta 3.4"'
expect "VALUE \"OriginalFilename\", \"$(basename "$file")\""
echo "$(basename "$file"): version resource $version.$build, MORVELA"
