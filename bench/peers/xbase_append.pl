#!/usr/bin/perl
# The append work of bench/append_bench.cpp done by Perl's XBase module:
# creates a dBase table of NAME C(30), CITY C(20), AGE N(3), BORN D and
# NOTES M and appends RECORDS records (a memo on every tenth).
# Usage: xbase_append.pl FILE.dbf RECORDS
use strict;
use warnings;
use XBase;

my ($path, $count) = @ARGV;
(my $memo = $path) =~ s/\.dbf$/.dbt/i;
unlink $path, $memo;
my @cities = qw(Amsterdam Bergen Cork Dresden Evora Fes Graz);
my $table = XBase->create(name => $path, version => 4,
    field_names => [qw(NAME CITY AGE BORN NOTES)], field_types => [qw(C C N D M)],
    field_lengths => [30, 20, 3, 8, 10], field_decimals => [0, 0, 0, 0, 0]) or die XBase->errstr;
for my $i (0 .. $count - 1) {
    my $notes = $i % 10 == 0 ? ("memo text $i " x 12) : undef;
    my $born = sprintf('%04d%02d%02d', 1930 + $i % 80, 1 + $i % 12, 1 + $i % 28);
    $table->set_record($i, "Person number $i", $cities[$i % 7], $i % 100, $born, $notes) or die $table->errstr;
}
$table->close;
