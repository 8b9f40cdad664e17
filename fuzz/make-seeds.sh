#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets: <folder>/<target>/ for every
# target, from the shared corpus of real pages and assets, the engine files of
# data/ and tests/data/, the example site and list file, and the small hand
# seeds of fuzz/seeds/. Large files are cut into pieces so that the fuzzers
# work on inputs of a useful size. Inputs of the compressor and the minifiers
# begin with one byte of choices (engine file and option set, or minifier
# switches), which the seeds vary.
#   fuzz/make-seeds.sh build/fuzz/seeds
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:?usage: make-seeds.sh <folder>}"
corpus="${TESSALY_CORPUS_DIR:-$top/../shared/corpus}"
piece=16384   # bytes per seed cut from a large file
pieces=6      # pieces taken from each file at most

rm -rf "$out"
mkdir -p "$out"/{parser,compress,css,js,vbs,engine_file,script,listfile,entities}
count=0

# add <target> <file> [choice]: the file (in pieces when large) as seeds of the
# target; with "choice", each seed begins with one byte of choices.
add() {
    local target="$1" file="$2" choice="${3:-}" size n i name
    [ -s "$file" ] || return 0
    size=$(stat -c %s "$file")
    n=$(((size + piece - 1) / piece))
    [ "$n" -le "$pieces" ] || n=$pieces
    for ((i = 0; i < n; i++)); do
        count=$((count + 1))
        name="$out/$target/$(basename "$file").$i"
        {
            if [ -n "$choice" ]; then
                printf "\\x$(printf %02x $((count % 256)))"
            fi
            dd if="$file" bs="$piece" skip="$i" count=1 status=none
        } >"$name"
    done
}

# inline <tag> <page> <folder>: the contents of the page's <tag> elements, one
# file each, into folder.
inline() {
    perl -0777 -e '
        my ($tag, $page, $dir) = @ARGV;
        open(my $in, "<", $page) or die; my $text = <$in>;
        my $n = 0;
        while ($text =~ /<$tag\b[^>]*>(.*?)<\/$tag>/gis && $n < 20) {
            my $code = $1;
            next unless $code =~ /\S/;
            open(my $f, ">", "$dir/" . (split m{/}, $page)[-1] . ".$tag." . $n++) or die;
            print $f $code;
        }' "$1" "$2" "$3"
}

# scripts <engine file> <folder>: the scripts of the engine file's script
# elements, entities decoded, one file each, into folder.
scripts() {
    perl -0777 -e '
        my ($file, $dir) = @ARGV;
        open(my $in, "<", $file) or die; my $text = <$in>;
        my $n = 0;
        while ($text =~ /<script\b[^>]*>(.*?)<\/script>/gis) {
            my $code = $1;
            next unless $code =~ /\S/;
            $code =~ s/&lt;/</g; $code =~ s/&gt;/>/g; $code =~ s/&quot;/"/g; $code =~ s/&amp;/&/g;
            open(my $f, ">", "$dir/" . (split m{/}, $file)[-1] . ".script." . $n++) or die;
            print $f $code;
        }' "$1" "$2"
}

# bundle <engine file> <seed>: the engine file and the files it includes (up to
# three, found by their src attributes) as one NUL-separated engine_file seed,
# the src values renamed to inc1.tse, inc2.tse and inc3.tse.
bundle() {
    perl -0777 -e '
        use File::Basename; use Cwd;
        my ($main, $seed) = @ARGV;
        sub slurp { open(my $f, "<", $_[0]) or return ""; local $/; return <$f>; }
        # A path as written, made absolute against the folder Base.
        sub absolute { my ($p, $base) = @_; return $p =~ m{^/} ? $p : "$base/$p"; }
        my @files = (absolute($main, getcwd()));
        my %name = ($files[0] => "main.tse");
        for (my $i = 0; $i < @files; $i++) {
            my $text = slurp($files[$i]);
            while ($text =~ /src="([^"]+)"/g) {
                my $p = absolute($1, dirname($files[$i]));
                next if !-f $p || exists $name{$p} || @files == 4;
                push @files, $p;
                $name{$p} = "inc" . $#files . ".tse";
            }
        }
        my @texts;
        for my $file (@files) {
            my $text = slurp($file);
            $text =~ s{src="([^"]+)"}{
                my $p = absolute($1, dirname($file));
                exists $name{$p} ? "src=\"$name{$p}\"" : "src=\"$1\""
            }ge;
            push @texts, $text;
        }
        open(my $f, ">", $seed) or die; print $f join("\0", @texts);' "$1" "$2"
}

shopt -s nullglob
for page in "$corpus"/pages/*/*.html "$top"/examples/site/*.html "$top"/examples/site/*/*.html; do
    add parser "$page"
    add compress "$page" choice
    inline script "$page" "$out/js"
    inline style "$page" "$out/css"
done
for f in "$out"/js/*; do
    mv "$f" "$f.raw" && add js "$f.raw" choice && rm "$f.raw"
done
for f in "$out"/css/*; do
    mv "$f" "$f.raw" && add css "$f.raw" choice && rm "$f.raw"
done
for f in "$corpus"/assets/*/*.css "$top"/examples/site/css/*.css; do
    add css "$f" choice
    add compress "$f" choice
done
for f in "$corpus"/assets/*/*.js "$top"/examples/site/js/*.js; do
    add js "$f" choice
    add compress "$f" choice
done
for f in "$top"/fuzz/seeds/vbs/*; do
    add vbs "$f" choice
    add compress "$f" choice
done
for f in "$top"/data/*.tse "$top"/tests/data/engine/*.tse "$top"/tests/data/engine/parts/*.tse; do
    add parser "$f"
    add entities "$f"
    bundle "$f" "$out/engine_file/$(basename "$f")"
done
for f in "$top"/data/*.tse "$top"/bench/engines/*.tse "$top"/tests/data/engine/*.tse; do
    scripts "$f" "$out/script"
done
for f in "$out"/script/*; do
    mv "$f" "$f.raw" && add script "$f.raw" choice && rm "$f.raw"
done
for f in "$top"/tests/engine/script/*/*.pas; do
    add script "$f" choice
done
for f in "$top"/examples/*.ls5 "$top"/fuzz/seeds/listfile/*; do
    add listfile "$f"
done
for f in "$top"/fuzz/seeds/entities/*; do
    add entities "$f"
done
for d in "$out"/*/; do
    echo "$(basename "$d"): $(find "$d" -type f | wc -l) seeds"
done
