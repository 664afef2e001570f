#!/usr/bin/perl
# Walks an index file (an NDX file, or one tag of an MDX file) as Perl's
# XBase::Index reads it: one line per entry, the record number, a tab, and
# the key as the module decodes it.
use strict;
use warnings;
use XBase::Index;

my ($file, $tag) = @ARGV;
my %options = defined $tag ? (tag => $tag) : ();
my $index = XBase::Index->new($file, %options) or die XBase::Index->errstr;
$index->prepare_select or die $index->errstr;
while (my ($key, $recno) = $index->fetch()) {
    $key = '' unless defined $key;
    # Binary keys (dates as doubles) may hold line ends: control bytes and
    # the backslash are written as \xNN.
    $key =~ s/([\x00-\x1f\\])/sprintf("\\x%02x", ord($1))/ge;
    print "$recno\t$key\n";
}
