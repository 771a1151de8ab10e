#!/bin/sh
# Copies the embedded sans-serif face (TeX Gyre Heros, a Helvetica-metric clone under the
# GUST Font Licence) and its licence texts from Debian's fonts-texgyre into resources/.
# The files are copied unchanged; the window corrects their vertical metrics in code.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
fonts=/usr/share/texmf/fonts/opentype/public/tex-gyre
docs=/usr/share/texmf/doc/fonts/tex-gyre
[ -d "$fonts" ] || { echo "install fonts-texgyre first" >&2; exit 1; }
cp "$fonts/texgyreheros-regular.otf" "$fonts/texgyreheros-bold.otf" "$here/resources/"
cp "$docs/GUST-FONT-LICENSE.txt" "$here/resources/"
cp /usr/share/doc/fonts-texgyre/README-TeX-Gyre-Heros.txt "$here/resources/"
