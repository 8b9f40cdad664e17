ž// String value parameters behave as copies, even where the compiler lends
// the caller's string instead of copying it (also to a procedure that has
// by-reference parameters of other types).
type
  TPair = record
    A: string;
    N: Integer;
  end;

var
  G: string;

procedure ShowAfterChange(S: string);
begin
  G := 'changed';
  WRITELN(S);
end;

procedure ShowAfterVarChange(S: string; var T: string);
begin
  T := 'changed';
  WRITELN(S);
end;

procedure ChangeOwnCopy(S: string);
begin
  S[1] := 'X';
  Delete(S, 2, 1);
  WRITELN(S);
end;

procedure ShowAfterCountChange(S: string; var N: Integer; var C: Char);
begin
  N := N + Length(S);
  C := 'z';
  WRITELN(S + ' ' + IntToStr(N) + C);
end;

procedure ShowAfterRecordChange(S: string; var R: TPair);
begin
  R.A := 'changed';
  R.N := 2;
  WRITELN(S);
end;

function Scan(const S: string; var P: Integer): Boolean;
begin
  P := P + Length(S);
  Result := S[1] = 'c';
end;

function ScanBorrowed(S: string; var P: Integer): Boolean;
begin
  Result := Scan(S, P) and Scan(S, P);
end;

function Inner(const S: string; I: Integer): Char;
begin
  Result := S[I];
end;

function Outer(S: string): string;
var
  I: Integer;
begin
  Result := '';
  for I := Length(S) downto 1 do
    Result := Result + Inner(S, I);
end;

procedure Locals;
var
  L: string;
  N: Integer;
  C: Char;
  R: TPair;
begin
  L := 'orig';
  ShowAfterVarChange(L, L);
  N := 1;
  C := 'a';
  ShowAfterCountChange(L, N, C);
  WRITELN(IntToStr(N) + C);
  R.A := 'rec';
  ShowAfterRecordChange(R.A, R);
  WRITELN(R.A + IntToStr(R.N));
  N := 0;
  if ScanBorrowed(L, N) then
    WRITELN('scanned ' + IntToStr(N));
  L := 'mine';
  ChangeOwnCopy(L);
  WRITELN(L);
end;

begin
  G := 'orig';
  ShowAfterChange(G);
  Locals;
  WRITELN(Outer('abc') + Outer(G + '!'));
end.

(*expect
orig
orig
changed 8z
8z
rec
changed2
scanned 14
Xne
mine
cba!degnahc
*)
