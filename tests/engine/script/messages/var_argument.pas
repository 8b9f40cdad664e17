procedure P(var N: Integer);
begin
end;

begin
  P(1 + 2);
end.

(*expect
[Error] (6:5): Variable expected
*)
