// var, const and out parameters, the function name as its result, forward
// declarations and recursion.
function Fib(N: Integer): Integer; forward;

procedure Swap(var A, B: string);
var
  T: string;
begin
  T := A;
  A := B;
  B := T;
end;

procedure Split(const S: string; out Head, Tail: string);
begin
  Head := Copy(S, 1, 1);
  Tail := Copy(S, 2, Length(S));
end;

function Fib(N: Integer): Integer;
begin
  if N < 2 then
    Fib := N
  else
    Fib := Fib(N - 1) + Fib(N - 2);
end;

procedure Bump(var N: Integer);
begin
  Inc(N);
end;

procedure BumpTwice(var N: Integer);
begin
  Bump(N);
  Bump(N);
end;

var
  X, Y, H, T: string;
  K: Integer;
begin
  X := 'left';
  Y := 'right';
  Swap(X, Y);
  WRITELN(X + ' ' + Y);
  Split('tessaly', H, T);
  WRITELN(H + '/' + T);
  WRITELN(IntToStr(Fib(15)));
  K := 1;
  BumpTwice(K);
  WRITELN(IntToStr(K));
end.

(*expect
right left
t/essaly
610
3
*)
