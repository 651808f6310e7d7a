#!/usr/bin/perl
# Scene parser: a 3ds max ASCII scene export (ASE). Every line holds one tag, "*TAG" and its
# values; a line with "{" opens a nested block and a line with "}" closes it. The parse turns
# the file into a tree of hashes and arrays rooted at %main::hash, which the scene builder
# reads back from the interpreter.
#
#   perl LoadASE.pl FILE [v1 | v2 | v3]   parse FILE; v1 / v2 / v3 print the tree
#   perl LoadASE.pl TEXT memory           parse TEXT itself
#   perl LoadASE.pl compile [OUT]         write this script as a C++ source defining the text
#                                         constant g_strLOADASEPL (to OUT, else LoadASEPL.cpp
#                                         beside the script); the build does this
#
# The player evaluates this script in an embedded interpreter with its two arguments in
# @ARGV: the scene file's path and an empty word, or the file's text and "memory". The top
# level then runs Main at once; "compile" is only honoured when the script runs as a program,
# so no scene text or file name from the player ever writes a file.
#
# The player carries the script with a line break only after lines holding a "#": every other
# line is joined to the next. So every statement here ends in ";" or a closing brace, every
# comment ends its line, and no line relies on its line break.
#
# The script never exits: it returns from Main, since exit would end the embedding program.
use strict;

our %hash = ();         # the tree: top-level tags and blocks
our @stack = ();        # the hashes enclosing the current block
our $current = \%hash;  # the hash the next line goes into
our $debug = 0;         # 1: block structure; 2: and plain values; 3: and every list line

# Tags whose lines are collected, one inner array per line, besides every tag containing
# CONTROL_TCB or CONTROL_BEZIER. The indexed ones lose their first value, the line's index.
our %sequentialTags = map { $_ => 1 } qw(MESH_VERTEX MESH_FACE MESH_TVERT MESH_TFACE CONTROL_POS_SAMPLE CONTROL_ROT_SAMPLE CONTROL_SCALE_SAMPLE);
our %indexedTags = map { $_ => 1 } qw(MESH_VERTEX MESH_FACE MESH_TVERT MESH_TFACE);
# Blocks that may repeat: each one is appended to the array under its tag.
our %objectTags = map { $_ => 1 } qw(GEOMOBJECT CAMERAOBJECT LIGHTOBJECT NODE_TM GROUP MATERIAL TM_ANIMATION HELPEROBJECT);

# Run as a program there is no caller; evaluated inside a host there is one (the evaluation).
Main(defined(scalar(caller())) ? 0 : 1, @ARGV);

sub Banner {
    print "+++ LoadASE.pl: scene (3ds max ASCII export) parser\n";
    print "+++ usage: [perl] LoadASE.pl [compile] [filename [v1 | v2 | v3]]\n\n";
}

# The command line, or the host's two arguments.
sub Main {
    my ($asProgram, @arguments) = @_;
    my $source = defined $arguments[0] ? $arguments[0] : "";
    my $option = defined $arguments[1] ? $arguments[1] : "";

    Banner();
    if ($source eq "" && $option ne "memory") {
        print "Please enter the name of the file as a parameter.\n";
        return;
    }
    if ($asProgram && $source eq "compile") {
        Compile($option);
        return;
    }
    $debug = 0;
    $debug = 1 if $option eq "v1";
    $debug = 2 if $option eq "v2";
    $debug = 3 if $option eq "v3";
    if (@arguments >= 2 && $option eq "memory") {
        print "Loading from memory...\n";
        Parse($source, 1);
    } else {
        print "Loading from file...\n";
        Parse($source, 0);
    }
    PrintTree(\%hash, "") if $debug;
    return;
}

# Parses the scene text ($fromMemory) or the file of that name into %hash. A file that cannot
# be opened or closed dies; the tree then holds what was parsed before.
#
# The line rules, applied to every line in this one loop (a routine call per line would cost
# more than the rules):
# - A line holding "}" anywhere closes the current block; one too many leaves the top level
#   current.
# - Otherwise the first "*" followed by a word gives the tag (the word) and the data (the rest
#   after the whitespace that follows it); a line without one adds nothing. In MESH_FACE data
#   every ":" is removed.
# - The values: the text between the first and the last double quote when there is at least
#   one character between them, else the data split on whitespace.
# - A line holding "{" opens a block under the tag (OpenBlock).
# - The lines of the list tags (%sequentialTags, and every tag containing CONTROL_TCB or
#   CONTROL_BEZIER) are collected, each as one array, into the array under the tag; the
#   indexed ones (%indexedTags) lose their first value, the line's index.
# - Any other tag's line replaces the entry under the tag with its array of values.
# Each tag's kind is worked out once per parse.
sub Parse {
    my ($source, $fromMemory) = @_;
    %hash = ();
    @stack = ();
    $current = \%hash;
    print "Parsing...\n";
    my $text = Decode($fromMemory ? $source : ReadFile($source));
    # A CR before the line feed is not part of the line (looked for only in texts with a CR).
    my $crlf = index($text, "\r") >= 0;
    my $block = \%hash;
    my %kinds = ();  # tag -> 2 indexed list, 1 list, 0 plain
    foreach my $line (split /\n/, $text) {
        $line =~ s/\r\z// if $crlf;
        if (index($line, "}") >= 0) {
            my $outer = pop @stack;
            $block = defined $outer ? $outer : \%hash;
            next;
        }
        next unless $line =~ /\*([A-Za-z0-9_]+)\s*(.*)\z/s;
        my ($tag, $data) = ($1, $2);
        $data =~ tr/://d if $tag eq "MESH_FACE";
        my $quoted = index($data, '"') >= 0 && $data =~ /"(.+)"/s ? $1 : undef;
        if (index($line, "{") >= 0) {
            $block = OpenBlock($block, $tag, defined $quoted ? ($quoted) : split(' ', $data));
            next;
        }
        my $kind = $kinds{$tag};
        unless (defined $kind) {
            $kind = $indexedTags{$tag} ? 2 : ($sequentialTags{$tag} || $tag =~ /CONTROL_TCB|CONTROL_BEZIER/) ? 1 : 0;
            $kinds{$tag} = $kind;
        }
        if ($kind) {
            # The list is made on first use.
            my $list = $block->{$tag};
            $list = $block->{$tag} = [] unless ref($list) eq "ARRAY";
            if (defined $quoted) {
                push @$list, ($kind == 2 ? [] : [$quoted]);
            } elsif ($kind == 2) {
                (undef, my @values) = split(' ', $data);
                push @$list, \@values;
            } else {
                push @$list, [split(' ', $data)];
            }
        } else {
            # A repeated plain tag keeps its last line.
            $block->{$tag} = defined $quoted ? [$quoted] : [split(' ', $data)];
        }
    }
    $current = $block;
    print "\n\n" if $debug > 0;
    return;
}

sub ReadFile {
    my ($name) = @_;
    my $in;
    # Three-argument open: the name is only ever a file name.
    open($in, '<', $name) or die "Error opening $name: $!\n";
    binmode $in;
    my $text = do { local $/; <$in> };
    close($in) or die "Error closing $name: $!\n";
    return defined $text ? $text : "";
}

# The text as bytes the lines are split from: UTF-16 with a byte-order mark (either order)
# becomes its UTF-8 equivalent, a UTF-8 byte-order mark is dropped, anything else (UTF-8,
# Latin-1) keeps its bytes as they are.
sub Decode {
    my ($text) = @_;
    return Utf16ToUtf8(substr($text, 2), "v*") if substr($text, 0, 2) eq "\xFF\xFE";
    return Utf16ToUtf8(substr($text, 2), "n*") if substr($text, 0, 2) eq "\xFE\xFF";
    $text = substr($text, 3) if substr($text, 0, 3) eq "\xEF\xBB\xBF";
    return $text;
}

# 16-bit units ("v*" little-endian, "n*" big-endian) to UTF-8 bytes. A surrogate pair is one
# character; a lone surrogate becomes U+FFFD; an odd last byte is dropped. The encoding is
# the interpreter's own (utf8::encode is built in, no module).
sub Utf16ToUtf8 {
    my ($bytes, $template) = @_;
    my @units = unpack($template, $bytes);
    return pack("C*", @units) unless grep { $_ >= 0x80 } @units;
    my @codes = ();
    for (my $i = 0; $i < @units; $i++) {
        my $code = $units[$i];
        if ($code >= 0xD800 && $code <= 0xDBFF && $i + 1 < @units && $units[$i + 1] >= 0xDC00 && $units[$i + 1] <= 0xDFFF) {
            $code = 0x10000 + (($code - 0xD800) << 10) + ($units[$i + 1] - 0xDC00);
            $i++;
        } elsif ($code >= 0xD800 && $code <= 0xDFFF) {
            $code = 0xFFFD;
        }
        push @codes, $code;
    }
    my $text = pack("U*", @codes);
    utf8::encode($text);
    return $text;
}

# A line with "{" in the block $outer: returns the new block under the tag, which becomes the
# current one ($outer goes on the stack). Object blocks repeat (each is appended to the array
# under the tag; a group's name reference comes before its hash); any other block replaces an
# earlier one of the same tag.
sub OpenBlock {
    my ($outer, $tag, @values) = @_;
    my $block = {};
    if ($objectTags{$tag}) {
        $outer->{$tag} = [] unless ref($outer->{$tag}) eq "ARRAY";
        if ($tag eq "GROUP") {
            # The brace itself is no name.
            my $name = (defined $values[0] && $values[0] ne "{") ? $values[0] : "";
            $name =~ s/\A"(.*)"\z/$1/s;
            push @{$outer->{$tag}}, \$name;
        }
        push @{$outer->{$tag}}, $block;
    } else {
        $outer->{$tag} = $block;
    }
    push @stack, $outer;
    return $block;
}

# The tree, keys sorted, each block as its key and braces around its contents indented by two
# more spaces. Level 1 writes the blocks (a group as "GROUP" and its name), level 2 also the
# plain values, level 3 also every line of the lists, as the key and its values in brackets.
sub PrintTree {
    my ($node, $indent) = @_;
    foreach my $key (sort keys %$node) {
        my $value = $node->{$key};
        if (ref($value) eq "HASH") {
            PrintBlock($key, $value, $indent);
        } elsif (ref($value) eq "ARRAY") {
            PrintArray($key, $value, $indent);
        } elsif ($debug >= 2) {
            print "$indent$key $value\n";
        }
    }
    return;
}

sub PrintBlock {
    my ($title, $block, $indent) = @_;
    print "$indent$title {\n";
    PrintTree($block, "$indent  ");
    print "$indent}\n";
    return;
}

sub PrintArray {
    my ($key, $array, $indent) = @_;
    unless (grep { ref($_) } @$array) {
        print $indent . join(" ", $key, @$array) . "\n" if $debug >= 2;
        return;
    }
    for (my $i = 0; $i < @$array; $i++) {
        my $element = $array->[$i];
        if (ref($element) eq "SCALAR" && ref($array->[$i + 1]) eq "HASH") {
            PrintBlock("$key ${$element}", $array->[$i + 1], $indent);
            $i++;
        } elsif (ref($element) eq "HASH") {
            PrintBlock($key, $element, $indent);
        } elsif (ref($element) eq "ARRAY") {
            print "$indent$key (" . join(", ", @$element) . ")\n" if $debug >= 3;
        } elsif ($debug >= 2) {
            print "$indent$key " . (ref($element) eq "SCALAR" ? ${$element} : $element) . "\n";
        }
    }
    return;
}

# Writes this script as a C++ source that defines it as the text constant g_strLOADASEPL: one
# quoted piece per source line, with a line break kept only after lines holding a "#".
sub Compile {
    my ($output) = @_;
    if ($output eq "") {
        my ($folder) = __FILE__ =~ m{\A(.*/)};
        $output = (defined $folder ? $folder : "") . "LoadASEPL.cpp";
    }
    my $in;
    unless (open($in, '<', __FILE__)) {
        print "Cannot read the script '" . __FILE__ . "': $!\n";
        return;
    }
    binmode $in;
    my $text = do { local $/; <$in> };
    close $in;

    my $source = "// Generated from LoadASE.pl by its compile mode. Do not edit.\n\n"
               . "extern const char g_strLOADASEPL[];\n"
               . "const char g_strLOADASEPL[] =\n";
    my @lines = split(/\n/, $text, -1);
    pop @lines if @lines && $lines[-1] eq "";
    foreach my $line (@lines) {
        $source .= "    \"" . join("", map { EscapeByte($_) } split(//, $line)) . (index($line, "#") >= 0 ? "\\n" : "") . "\"\n";
    }
    $source .= "    ;\n";

    my $out;
    unless (open($out, '>', $output)) {
        print "Cannot write '$output': $!\n";
        return;
    }
    binmode $out;
    print $out $source;
    close $out;
    print "Wrote $output\n";
    return;
}

sub EscapeByte {
    my ($c) = @_;
    return "\\\\" if $c eq "\\";
    return "\\\"" if $c eq "\"";
    return "\\?" if $c eq "?";
    return "\\t" if $c eq "\t";
    my $code = ord($c);
    return sprintf("\\%03o", $code) if $code < 32 || $code > 126;
    return $c;
}
