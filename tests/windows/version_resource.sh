#!/usr/bin/env bash
# Reads a Windows file's version resource back and checks it: the project's version as file and
# product version, the maker as company, the product's name, and the file's own name.
# Usage: version_resource.sh FILE VERSION WINDRES
set -euo pipefail
file=$1
version=$2
windres=$3
resource=$("$windres" -i "$file" -O rc)
numbers=${version//./, }
expect() {
    grep -qF -- "$1" <<<"$resource" || { echo "FAIL: $(basename "$file") lacks: $1" >&2; exit 1; }
}
expect " FILEVERSION $numbers, 0"
expect " PRODUCTVERSION $numbers, 0"
expect 'VALUE "CompanyName", "MORVELA"'
expect "VALUE \"FileVersion\", \"$version\""
expect "VALUE \"ProductVersion\", \"$version\""
expect 'VALUE "ProductName", "SorvHelp, the help viewer of Sorvanta 3.4"'
expect "VALUE \"OriginalFilename\", \"$(basename "$file")\""
echo "$(basename "$file"): version resource $version, MORVELA"
