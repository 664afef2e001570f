#!/usr/bin/perl
# Prints every live record of a table, as Perl's XBase module reads it, as one
# JSON object a line. Text is stripped of trailing blanks, dates are
# YYYY-MM-DD, empty values are null.
use strict;
use warnings;
use XBase;
use JSON::PP;

my $table = XBase->new(name => $ARGV[0]) or die XBase->errstr;
my @names = $table->field_names;
my @types = $table->field_types;
my $json = JSON::PP->new->canonical(1);
for my $i (0 .. $table->last_record) {
    my ($deleted, @values) = $table->get_record($i);
    die $table->errstr unless defined $deleted;
    next if $deleted;
    my %row;
    for my $k (0 .. $#names) {
        my ($name, $type, $v) = (uc $names[$k], $types[$k], $values[$k]);
        if (!defined $v) { $row{$name} = undef; next; }
        if ($type eq 'C' || $type eq 'M') { $v =~ s/[ \0]+$//; $row{$name} = $v; }
        elsif ($type eq 'D') {
            $v =~ s/\s+//g;
            $row{$name} = $v eq '' ? undef : substr($v, 0, 4) . '-' . substr($v, 4, 2) . '-' . substr($v, 6, 2);
        }
        elsif ($type eq 'L') { $row{$name} = $v ? JSON::PP::true : JSON::PP::false; }
        elsif ($type eq 'N' || $type eq 'F' || $type eq 'I' || $type eq 'O' || $type eq 'B' || $type eq '+' || $type eq 'Y') {
            $v =~ s/^\s+|\s+$//g;
            $row{$name} = $v eq '' ? undef : $v + 0;
        }
        else { $row{$name} = "$v"; }
    }
    print $json->encode(\%row), "\n";
}
$table->close;
