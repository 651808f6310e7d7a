#!/usr/bin/perl
# Sequence parser: an edit decision list exported from a video editor as semicolon-separated
# text. Line 1 names the columns; every further line is one clip (a block of the timeline).
# The player evaluates this script in an embedded interpreter, where the top level only
# defines what follows; it then calls LoadSequence(the sequence text, "memory") or
# LoadSequence(a file name, "file"), reads @main::blocks back and calls GetEffectShiz for the
# effect description of each effect block. The command line below is read only when the
# script is run as a program, so no text or file name from the player ever selects a mode.
#
#   perl LoadEDL.pl FILE [v1 | v2]   parse FILE; v1 / v2 print what was parsed
#   perl LoadEDL.pl TEXT memory      parse TEXT itself
#   perl LoadEDL.pl compile [OUT]    write this script as a C++ source defining the text
#                                    constant g_strLOADEDLPL (to OUT, else LoadEDLPL.cpp);
#                                    the build does this
#
# The script never exits: it returns from Main, since exit would end the embedding program.
use strict;

our @fields = ();        # column names of the field line, after one empty element
our @blocks = ();        # one element per data line: a reference to its list of values
our @lines = ();         # line number in the file (the field line is 1) of each block
our @shiz = ();          # (effect name, parameter, mode), filled by GetEffectShiz
our %effects = ();       # file name -> [effect name, parameter, mode], built once per parse
our $debug = 0;          # 1: each block's effect; 2: every column of every block
our $diagnostics = "";   # notes gathered while parsing

# Run as a program (there is no caller), the command line decides. Evaluated inside a host
# there is one, and nothing runs until the host calls LoadSequence.
Main(@ARGV) unless caller;

sub Banner {
    print "+++ LoadEDL.pl: sequence (edit decision list) parser\n";
    print "+++ usage: [perl] LoadEDL.pl [compile] [filename [v1 | v2]]\n\n";
}

# The command line.
sub Main {
    my ($argument1, $argument2) = @_;
    $argument1 = "" unless defined $argument1;
    $argument2 = "" unless defined $argument2;

    Banner();
    if ($argument1 eq "") {
        print "Please enter the name of the file as a parameter.\n";
        return;
    }
    if ($argument1 eq "compile") {
        Compile($argument2);
        return;
    }
    $debug = 1 if $argument2 eq "v1";
    $debug = 2 if $argument2 eq "v2";
    return unless Load($argument1, $argument2 eq "memory" ? "memory" : "file");
    PrintBlocks() if $debug;
}

# The host's entry: parses $source as the sequence text when $from is "memory", else as the
# name of the sequence file. Whatever the text or the name, it is only ever a sequence.
sub LoadSequence {
    my ($source, $from) = @_;
    $from = "" unless defined $from;
    Banner();
    Load($source, $from);
}

sub Load {
    my ($source, $from) = @_;
    $source = "" unless defined $source;
    if ($from eq "memory") {
        print "Loading from memory...\n";
        ParseText($source);
        return 1;
    }
    print "Loading from file...\n";
    return ParseFile($source);
}

# The sequence given as text: lines end at LF; empty lines at the end vanish.
sub ParseText {
    my ($text) = @_;
    my @textLines = split /\n/, $text;
    my $fieldLine = shift @textLines;
    ParseLines(defined $fieldLine ? $fieldLine : "", @textLines);
}

# The sequence given as a file name.
sub ParseFile {
    my ($name) = @_;
    my $in;
    # Three-argument open: the name is only ever a file name.
    unless (open($in, '<', $name)) {
        print "Cannot open file '$name': $!\n";
        $diagnostics .= "cannot open '$name'\n";
        return 0;
    }
    binmode $in;
    my $fieldLine = <$in>;
    my @dataLines = <$in>;
    close $in;
    ParseLines(defined $fieldLine ? $fieldLine : "", @dataLines);
    return 1;
}

sub ParseLines {
    my ($fieldLine, @dataLines) = @_;
    $fieldLine =~ s/\r?\n\z//;
    $fieldLine =~ s/\r\z//;
    # Column names are in double quotes and separated by ";": the result is the names after
    # one empty element. Names without quotes are taken as they are.
    @fields = ("", map { my $name = $_; $name =~ s/\A"//; $name =~ s/"\z//; $name } split /;\s*/, $fieldLine);

    print "Parsing...";
    my $number = 1;
    foreach my $line (@dataLines) {
        $number++;
        $line =~ s/\r?\n\z//;
        $line =~ s/\r\z//;
        # Empty lines between blocks are not blocks.
        next if $line =~ /\A\s*\z/;
        # Values end at ";" and the whitespace after it; empty values are kept, so a value
        # keeps its column. The first "," of a value is a decimal comma.
        my @values = split /;\s*/, $line, -1;
        s/,/./ foreach @values;
        push @blocks, [@values];
        push @lines, $number;
    }
    print "\n";
    $diagnostics .= scalar(@blocks) . " blocks\n";
    IndexEffects();
}

# The effect description of a clip's file name: the letters FX, one whitespace, the effect,
# one whitespace, the parameter (may be empty), optional whitespace and the mode.
sub MatchEffect {
    my ($name) = @_;
    return () unless $name =~ /FX\s(\S+)\s(\S*)\s*(\d+)/i;
    return ($1, $2, $3);
}

# The effect description of every file name in the sequence, looked at once per parse: each
# value of a column named "FileName", without its double quotes, that matches the pattern.
# Blocks are taken in order, so a name given twice keeps its last block's description.
sub IndexEffects {
    %effects = ();
    my @columns = grep { $fields[$_ + 1] eq "FileName" } 0 .. $#fields - 1;
    foreach my $block (@blocks) {
        foreach my $i (@columns) {
            next unless defined $block->[$i];
            my $value = $block->[$i];
            $value =~ s/"//g;
            my @found = MatchEffect($value);
            $effects{$value} = [@found] if @found;
        }
    }
}

# Sets @main::shiz to (effect, parameter, mode) of the last block whose file name equals the
# argument and has a description. When there is none, @main::shiz keeps what it held, so a
# block without a description takes the one of the closest earlier effect block.
sub GetEffectShiz {
    my ($fileName) = @_;
    $fileName = "" unless defined $fileName;
    my $found = $effects{$fileName};
    @shiz = @$found if $found;
}

sub PrintBlocks {
    for (my $b = 0; $b < @blocks; $b++) {
        my $values = $blocks[$b];
        if ($debug >= 2) {
            print "Block $b (line $lines[$b]):\n";
            for (my $i = 0; $i < @$values; $i++) {
                my $name = $i + 1 < @fields ? $fields[$i + 1] : "?";
                print "  $i $name = $values->[$i]\n";
            }
        } else {
            my $fileName = defined $values->[11] ? $values->[11] : "";
            $fileName =~ s/"//g;
            my $kind = defined $values->[10] ? $values->[10] : "";
            $kind =~ s/"//g;
            my @effect = MatchEffect($fileName);
            if ($kind eq "AUDIO") {
                print "$b: audio $fileName\n";
            } elsif (@effect) {
                print "$b: effect=$effect[0] parameter=$effect[1] mode=$effect[2]\n";
            } else {
                print "$b: no effect description\n";
            }
        }
    }
}

# Writes this script as a C++ source that defines it as the text constant g_strLOADEDLPL.
sub Compile {
    my ($output) = @_;
    $output = "LoadEDLPL.cpp" if $output eq "";
    my $in;
    unless (open($in, '<', __FILE__)) {
        print "Cannot read the script '" . __FILE__ . "': $!\n";
        return;
    }
    binmode $in;
    my $text = do { local $/; <$in> };
    close $in;

    my $source = "// Generated from LoadEDL.pl by its compile mode. Do not edit.\n"
               . "extern const char g_strLOADEDLPL[];\n"
               . "const char g_strLOADEDLPL[] =\n";
    my @pieces = $text =~ /([^\n]*\n|[^\n]+)/g;
    @pieces = ("") unless @pieces;
    foreach my $piece (@pieces) {
        my $literal = join "", map { EscapeByte($_) } split //, $piece;
        $source .= "    \"$literal\"\n";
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
}

sub EscapeByte {
    my ($c) = @_;
    return "\\\\" if $c eq "\\";
    return "\\\"" if $c eq "\"";
    return "\\?" if $c eq "?";
    return "\\n" if $c eq "\n";
    return "\\t" if $c eq "\t";
    my $code = ord $c;
    return sprintf("\\%03o", $code) if $code < 32 || $code > 126;
    return $c;
}
