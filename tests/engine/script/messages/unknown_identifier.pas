procedure Handler;
begin
  Foo := 1;
end;

(*expect
[Error] (3:3): Unknown identifier 'Foo'
*)
